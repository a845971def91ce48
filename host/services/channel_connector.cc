/*
 * Works through a queue of connects, disconnects and tasks. The Queue calls add jobs and call
 * Pump, which starts them until one sends a message and sets `waiting_`; the reply arrives in
 * Finish, which settles the job and pumps again. A task, or a connect that turns out to need no
 * message, ends inside Begin, so the loop goes straight on. Jobs queued before Start wait in order
 * until it supplies the kernel.
 */
#include "host/services/channel_connector.h"

#include <algorithm>
#include <cstring>

#include "wire/channel_messages.h"
#include "wire/status_reply.h"

namespace platform {

void ChannelConnector::Start(KernelPort& kernel, OID self) {
  kernel_ = &kernel;
  self_ = self;
  Pump();
}

void ChannelConnector::QueueConnect(const ConnectionPair& pair) {
  jobs_.push_back(Job{Job::Kind::kConnect, pair, {}, {}});
  Pump();
}

void ChannelConnector::QueueTask(std::function<void()> task) {
  jobs_.push_back(Job{Job::Kind::kTask, {}, {}, std::move(task)});
  Pump();
}

// Forgets the connections at once but queues their messages, so a connect of the same pair queued
// afterwards is not mistaken for one already made. Connects still in the queue are left alone:
// they look their names up when their turn comes.
void ChannelConnector::QueueDisconnectsOf(OID oid, bool objectLeaving) {
  std::vector<Connection> kept;
  for (const Connection& connection : connections_) {
    const bool touches = connection.subject.oid == oid || connection.observer.oid == oid;
    if (!touches) {
      kept.push_back(connection);
      continue;
    }
    const bool observerLeaving = objectLeaving && connection.observer.oid == oid;
    if (!observerLeaving) jobs_.push_back(Job{Job::Kind::kDisconnect, {}, connection, {}});
  }
  connections_ = std::move(kept);
  Pump();
}

void ChannelConnector::Pump() {
  if (pumping_ || kernel_ == nullptr) return;
  // A task or an immediate reply can call Pump again from inside Begin. That inner call returns
  // here, so `current_` is not replaced while in use, and this loop picks up whatever was queued.
  pumping_ = true;
  while (!waiting_ && !jobs_.empty()) {
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    Begin(std::move(job));
  }
  pumping_ = false;
}

void ChannelConnector::Begin(Job job) {
  current_ = std::move(job);
  switch (current_.kind) {
    case Job::Kind::kTask:
      if (current_.task) current_.task();
      return;
    case Job::Kind::kConnect:
      BeginConnect(current_.names);
      return;
    case Job::Kind::kDisconnect:
      SendConnectMessage(current_.connection, kDisconnectAction);
      return;
  }
}

// Resolves the names now, not when the job was queued, so the addresses are current. Each return
// without a send leaves `waiting_` false, which lets Pump go on to the next job.
void ChannelConnector::BeginConnect(const ConnectionPair& names) {
  const auto subject = registry_.Find(names.subject);
  const auto observer = registry_.Find(names.observer);
  if (!subject || !observer) {
    const std::string& missing = !subject ? names.subject : names.observer;
    Complain("not connecting " + names.subject + " to " + names.observer + ": " + missing +
             " is not registered");
    return;
  }
  current_.connection = Connection{names, *subject, *observer};
  if (IsConnected(current_.connection)) return;
  SendConnectMessage(current_.connection, kConnectAction);
}

void ChannelConnector::SendConnectMessage(const Connection& connection, int32_t action) {
  ConnectMessage message{};
  message.type = kConnectMessageType;
  message.action = action;
  message.subject = WireEntry{connection.subject.oid, connection.subject.selector};
  // The observer passes the text on to the subject: it names who attaches.
  const std::string& text = connection.names.observer;
  // A longer name is cut to fit. The message starts zeroed, so the extra byte in `size` is the
  // terminator: 5 characters send 6 bytes after the header.
  const size_t length = std::min(text.size(), sizeof(message.text) - 1);
  std::memcpy(message.text, text.data(), length);
  const size_t size = ConnectMessage::kHeaderSize + length + 1;

  // Waiting before sending, so that a reply delivered at once is not taken for
  // a stale one.
  waiting_ = true;
  const uint64_t serial = ++serial_;
  const OStatus sent = kernel_->SendForReply(
      self_, connection.observer.oid, connection.observer.selector, &message, size,
      [this, serial](OStatus status, const uint8_t* reply, size_t replySize) {
        Finish(serial, status, reply, replySize);
      });
  // Sent: the continuation finishes the job. Refused at once without running it:
  // the job ends here, and a late continuation would be stale.
  if (sent == kernel::kOK || !waiting_) return;
  waiting_ = false;
  // If the refused send had serial 7, `serial_` is now 8, and a continuation still holding 7 is
  // ignored by Finish even while a later job waits.
  ++serial_;
  if (action == kConnectAction) {
    Complain("connecting " + connection.names.subject + " to " + connection.names.observer +
             " failed: kernel status " + std::to_string(sent));
  }
}

void ChannelConnector::Finish(uint64_t serial, OStatus status, const uint8_t* reply, size_t size) {
  if (!waiting_ || serial != serial_) return;
  waiting_ = false;
  // A disconnect's outcome is not examined: its connection left the list when the job was queued.
  if (current_.kind == Job::Kind::kConnect) {
    // Starts as a failure, so a missing or short reply is reported as status 1 instead of passing
    // for success.
    StatusReply answer{0, 1};
    if (status == kernel::kOK && reply != nullptr && size >= sizeof(answer)) {
      std::memcpy(&answer, reply, sizeof(answer));
    }
    const Connection& connection = current_.connection;
    if (status == kernel::kOK && answer.type == StatusReply::kType && answer.status == 0) {
      // Compares addresses, so a subject registered again at another address also counts as gone.
      // The undo goes to the front, ahead of any queued reconnect.
      if (registry_.Find(connection.names.subject) == connection.subject) {
        connections_.push_back(connection);
      } else {
        // The subject left while the observer attached: undo it at once.
        jobs_.push_front(Job{Job::Kind::kDisconnect, {}, connection, {}});
      }
    } else {
      const std::string why = status != kernel::kOK ? "kernel status " + std::to_string(status)
                                                    : "status " + std::to_string(answer.status);
      Complain("connecting " + connection.names.subject + " to " + connection.names.observer +
               " failed: " + why);
    }
  }
  Pump();
}

// Goes by addresses alone: two pairs of names that lead to the same entries count as one
// connection.
bool ChannelConnector::IsConnected(const Connection& connection) const {
  return std::any_of(connections_.begin(), connections_.end(), [&](const Connection& known) {
    return known.subject == connection.subject && known.observer == connection.observer;
  });
}

void ChannelConnector::Complain(const std::string& line) {
  const std::string text = "kineta: " + line + "\n";
  kernel_->WriteStderr(text.data(), text.size());
}

}  // namespace platform
