// The wire records against their byte layouts, built independently word by word.

#include <gtest/gtest.h>

#include <cstring>

#include "comm/channel_status.h"
#include "comm/service_entry_text.h"
#include "host/testing/fake_kernel.h"
#include "tests/comm/raw_messages.h"
#include "wire/channel_messages.h"

namespace {

// Compares the message structs with byte strings put together separately by the raw helpers, so a
// moved field or unexpected padding fails even when the struct agrees with itself. BytesOf copies
// the leading bytes of the object as they lie in memory. The records are value-initialized before
// they are filled, since stray bytes in unset fields would spoil the comparison.
template <typename T>
fake::Bytes BytesOf(const T& record, size_t size) {
  const auto* p = reinterpret_cast<const uint8_t*>(&record);
  return fake::Bytes(p, p + size);
}

struct SizeCase {
  const char* what;
  uint32_t actual;
  uint32_t expected;
};

// The expected sizes follow from header plus items: notify is 16 + 16n, so 13 items give 224;
// ready is 20 + 4n, giving 72; the V10 ready is 20 + 8n, giving 124 for 13 pairs and 252 for 29.
TEST(ChannelMessages, SentSizesFollowTheItemCounts) {
  const SizeCase cases[] = {
      {"NotifyMessage with 13 items", NotifyMessage::SizeFor(13), 224},
      {"NotifyMessage with one item", NotifyMessage::SizeFor(1), 32},
      {"ReadyMessage without handles", ReadyMessage::SizeFor(0), 20},
      {"ReadyMessage with 13 handles", ReadyMessage::SizeFor(13), 72},
      {"ReadyMessageV10 with 13 pairs", ReadyMessageV10::SizeFor(13), 124},
      {"ReadyMessageV10 with all 29 pairs", ReadyMessageV10::SizeFor(29), 252},
      {"ControlMessage", sizeof(ControlMessage), 156},
      {"ControlReplyMessage", sizeof(ControlReplyMessage), 20},
      {"ONotifyMessage room", sizeof(ONotifyMessage), 256},
  };
  for (const SizeCase& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
}

TEST(ChannelMessages, NotifyMessageBuiltWithAddMatchesTheByteLayout) {
  NotifyMessage message{};
  message.type = kNotifyMessageType;
  message.subject = WireEntry{0x1234, 5};
  message.Clear();
  ASSERT_EQ(message.Add(0x41, 7, 0x10, 64), 0);
  ASSERT_EQ(message.Add(0x81, 8, 0x20, 128), 0);
  // The unit count is set apart from the items: two items are added here, yet the message counts
  // as one unit.
  message.units = 1;
  const fake::Bytes expected =
      raw::Notify({0x1234, 5}, {{0x41, 7, 0x10, 64}, {0x81, 8, 0x20, 128}}, 1);
  // 16 bytes of header and two items of 16.
  EXPECT_EQ(message.Size(), 48u);
  EXPECT_EQ(BytesOf(message, message.Size()), expected);
}

TEST(ChannelMessages, ControlMessageMatchesTheByteLayout) {
  ControlMessage message{};
  message.type = kControlMessageType;
  message.command = AddObserver;
  message.observer = WireEntry{0x1234, 7};
  message.skip = 2;
  message.minSize = 3;
  message.maxSize = 4;
  std::strcpy(message.text, "svc");
  // The whole struct is compared, so the text area behind "svc" has to be zero as well.
  EXPECT_EQ(BytesOf(message, sizeof message), raw::Control(7, {0x1234, 7}, 2, 3, 4, "svc"));
}

TEST(ChannelMessages, ReadyMessagesMatchTheByteLayout) {
  ReadyMessage ready{};
  ready.type = kReadyMessageType;
  ready.value = ReadyOn;
  ready.observer = WireEntry{0x2000, 9};
  ready.count = 2;
  ready.handles[0] = 11;
  ready.handles[1] = 12;
  EXPECT_EQ(BytesOf(ready, ready.Size()), raw::Ready(3, {0x2000, 9}, {11, 12}));

  ReadyMessageV10 v10{};
  v10.type = kReadyMessageV10Type;
  v10.value = ReadyOff;
  v10.observer = WireEntry{0x2000, 9};
  v10.count = 1;
  v10.pairs[0] = UnlockPair{5, 0x30};
  EXPECT_EQ(BytesOf(v10, v10.Size()), raw::ReadyV10(4, {0x2000, 9}, {{5, 0x30}}));
}

class ONotifyMessageTest : public ::testing::Test {
 protected:
  // The refused record below prints through the kernel's console, so output from earlier tests
  // must be gone first.
  void SetUp() override { fake::FakeKernel::Get().Reset(); }
};

TEST_F(ONotifyMessageTest, TakesNineteenRegionRecordsAndRefusesTheTwentieth) {
  ONotifyMessage message{};
  message.type = kONotifyMessageType;
  message.subject = WireEntry{0x1234, 5};
  message.Clear();
  // Each record takes 12 bytes: 19 of them fill 228, and with the 20-byte header the message is
  // 248 long. A twentieth would need 260, more than the 256 bytes of room.
  for (uint32_t i = 0; i < 19; ++i) ASSERT_EQ(message.SetData(100 + i, 16 * i), 0) << i;
  EXPECT_EQ(message.ItemCount(), 19);
  EXPECT_EQ(message.Size(), 20u + 228u);
  const fake::Bytes before = BytesOf(message, sizeof message);

  EXPECT_EQ(message.SetData(999, 0), comm::kONotifyMessageFull);
  // A refusal must leave every byte alone, the item count included, so the message can still be
  // sent with its nineteen records.
  EXPECT_EQ(BytesOf(message, sizeof message), before);
  EXPECT_EQ(fake::FakeKernel::Get().TakeConsoleOutput(),
            "Error ! OSubject::ONotifyMessage::SetData()\n"
            "\tData size exceeded message size.\n");
  // The third record lies at data offset 24 as {2, region, offset}.
  EXPECT_EQ(fake::GetU32(before, 20 + 24), 2u);
  // The third pass of the loop has i = 2, hence region 100 + 2 and offset 16 * 2.
  EXPECT_EQ(fake::GetU32(before, 20 + 28), 102u);
  EXPECT_EQ(fake::GetU32(before, 20 + 32), 32u);
}

TEST(ServiceEntryText, PrintsPointerStyleObjectAndUnsignedSelector) {
  EXPECT_STREQ(EntryText(ServiceEntry{0x1234, 5}).c_str(), "(OID:0x1234 ,Sel:5)");
  // The selector of kNoServiceEntry is printed as unsigned, so -1 appears as 4294967295.
  EXPECT_STREQ(EntryText(kNoServiceEntry).c_str(), "(OID:0xffffffff ,Sel:4294967295)");
  EXPECT_STREQ(EntryText(WireEntry{0, 0}).c_str(), "(OID:0x0 ,Sel:0)");
}

}  // namespace
