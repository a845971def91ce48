#pragma once
// The files `kineta new-module` writes, one set per template, built into kineta
// from the tree's templates/ folder (cmake/embed_templates.cmake). Each text is
// the module "hello"; ModuleTemplate renames it.

namespace platform {

struct TemplateFile {
  const char* templateName;  // "hello" or "channel"
  const char* path;          // within the module's folder, of the module "hello"
  const char* text;
};

extern const TemplateFile kTemplateFiles[];
extern const int kTemplateFileCount;

}  // namespace platform
