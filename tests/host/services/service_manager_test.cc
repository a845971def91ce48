/*
 * Exercises the service manager, its connection table and the check on who commands the robot,
 * with a FakePort standing in for the kernel. Objects register named services, the table says
 * which subject belongs to which observer, and ConnectAll turns that into connect messages sent to
 * the observers. These go out one at a time: a test plays the observer by answering the entry at a
 * given index of port.sent, which lets the next message out or runs the done callback. Tests
 * therefore depend on the order of answers, and indexes keep counting up unless port.sent is
 * cleared.
 */
#include "host/services/service_manager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "host/services/robot_commanders.h"
#include "host/services/robot_service_names.h"
#include "host/services/service_manager_status.h"
#include "host/services/system_services.h"
#include "tests/host/services/fake_port.h"
#include "wire/channel_messages.h"
#include "wire/service_manager_records.h"
#include "wire/status_reply.h"

namespace {

using platform::ConnectionTable;
using platform::ServiceManager;
using services_test::FakePort;
using services_test::RecordOf;

constexpr OID kManager = 0x10;
constexpr OID kTrainer = 0x100;
constexpr OID kRobot = 0x200;
constexpr OID kOther = 0x300;

// The oid here is the owner the record claims, which may differ from the sender. A name of 128
// characters fills the field and leaves no terminator, while a shorter one is ended by the zeroed
// record.
service_manager::RegisterServiceEntryRequest Registration(OID oid, Selector selector,
                                                          const std::string& name) {
  service_manager::RegisterServiceEntryRequest record{};
  record.type = service_manager::RegisterServiceEntryRequest::kType;
  record.oid = oid;
  record.selector = selector;
  std::memcpy(record.name, name.data(), std::min(name.size(), sizeof(record.name)));
  return record;
}

// EXPECT is used because a fatal ASSERT cannot stand in a function that returns a value. After a
// failed parse the test is marked failed but still runs on with whatever table is left.
ConnectionTable TableOf(const std::string& text) {
  ConnectionTable table;
  std::string error;
  EXPECT_TRUE(ConnectionTable::Parse(text, "table", &table, &error)) << error;
  return table;
}

class ServiceManagerTest : public ::testing::Test {
 protected:
  // Derived fixtures pass their own table here, since the manager takes it at construction. It is
  // started at once, so a test can deliver requests from its first line.
  explicit ServiceManagerTest(ConnectionTable table = ConnectionTable::BuiltIn())
      : sut(std::move(table)) {
    sut.Start(port, kManager);
  }

  // The sender and the claimed owner are separate arguments so that a test can make them disagree
  // and check the ownership rule.
  StatusReply Register(OID from, OID oid, Selector selector, const std::string& name) {
    const auto call = port.Deliver(sut, from, service_manager::kRegisterServiceEntrySelector,
                                   Registration(oid, selector, name));
    return RecordOf<StatusReply>(port.ReplyTo(call));
  }

  StatusReply CleanUp(OID from, OID oid) {
    const service_manager::CleanUpServiceEntriesOfRequest record{
        service_manager::CleanUpServiceEntriesOfRequest::kType, oid};
    const auto call =
        port.Deliver(sut, from, service_manager::kCleanUpServiceEntriesOfSelector, record);
    return RecordOf<StatusReply>(port.ReplyTo(call));
  }

  // The tuning module's two ends and the robot's two, as in the built-in table.
  void RegisterAllFour() {
    // The names decide the pairs: the trainer's selector 4 feeds the robot's 20, and the robot's
    // 21 feeds the trainer's 6. Later tests look for these numbers in the connect messages.
    ASSERT_EQ(Register(kTrainer, kTrainer, 4, platform::kTrainerEffectorSubjectService).status, 0);
    ASSERT_EQ(Register(kTrainer, kTrainer, 6, platform::kTrainerSensorObserverService).status, 0);
    ASSERT_EQ(Register(kRobot, kRobot, 20, platform::kRobotCommandObserverService).status, 0);
    ASSERT_EQ(Register(kRobot, kRobot, 21, platform::kRobotSensorSubjectService).status, 0);
  }

  // The port is declared before the manager, so it is built first and destroyed last, and outlives
  // the manager that was started on it.
  FakePort port;
  ServiceManager sut;
};

TEST_F(ServiceManagerTest, RegistrationOfOwnEntryIsAnsweredWithStatusZero) {
  const auto reply = Register(kTrainer, kTrainer, 4, "A.S");
  EXPECT_EQ(reply.type, StatusReply::kType);
  EXPECT_EQ(reply.status, platform::kServiceOK);
  ASSERT_TRUE(sut.FindService("A.S").has_value());
  EXPECT_EQ(sut.FindService("A.S")->oid, kTrainer);
  EXPECT_EQ(sut.FindService("A.S")->selector, 4);
}

TEST_F(ServiceManagerTest, ObjectCannotRegisterOrCleanUpAnotherObjectsEntries) {
  // The sender is kOther but the record names kTrainer as owner, so the request is refused and the
  // name stays free.
  EXPECT_EQ(Register(kOther, kTrainer, 4, "A.S").status, platform::kServiceNotOwnEntry);
  EXPECT_FALSE(sut.FindService("A.S").has_value());

  ASSERT_EQ(Register(kTrainer, kTrainer, 4, "A.S").status, 0);
  EXPECT_EQ(CleanUp(kOther, kTrainer).status, platform::kServiceNotOwnEntry);
  EXPECT_TRUE(sut.FindService("A.S").has_value());
}

TEST_F(ServiceManagerTest, NameOfAnotherObjectCannotBeTakenButOwnerMayRegisterAgain) {
  ASSERT_EQ(Register(kRobot, kRobot, 20, "R.O").status, 0);
  // The refused attempt must leave the first entry untouched. When the owner registers the same
  // name again the entry is replaced, so its selector moves from 20 to 22.
  EXPECT_EQ(Register(kOther, kOther, 6, "R.O").status, platform::kServiceNameTaken);
  EXPECT_EQ(sut.FindService("R.O")->oid, kRobot);
  EXPECT_EQ(Register(kRobot, kRobot, 22, "R.O").status, 0);
  EXPECT_EQ(sut.FindService("R.O")->selector, 22);
}

TEST_F(ServiceManagerTest, MalformedRegistrationsAreRefused) {
  struct Case {
    const char* what;
    size_t size;
    int32_t type;
    Selector selector;
    std::string name;
    bool terminated;
    OStatus expected;
  };
  // Each row spoils one thing in an otherwise good 140-byte record. Size, type and selector faults
  // give the bad-record status, and faults in the name give the bad-name status. The 128-character
  // name fills its field, so no zero byte ends it.
  const Case cases[] = {
      {"short record", 139, service_manager::RegisterServiceEntryRequest::kType, 4, "A.S", true,
       platform::kServiceBadRecord},
      {"wrong type code", 140, 8, 4, "A.S", true, platform::kServiceBadRecord},
      {"no selector", 140, service_manager::RegisterServiceEntryRequest::kType, -1, "A.S", true,
       platform::kServiceBadRecord},
      {"empty name", 140, service_manager::RegisterServiceEntryRequest::kType, 4, "", true,
       platform::kServiceBadName},
      {"name with a blank", 140, service_manager::RegisterServiceEntryRequest::kType, 4, "A S",
       true, platform::kServiceBadName},
      {"name with a line feed", 140, service_manager::RegisterServiceEntryRequest::kType, 4, "A\nS",
       true, platform::kServiceBadName},
      {"unterminated name", 140, service_manager::RegisterServiceEntryRequest::kType, 4,
       std::string(128, 'x'), false, platform::kServiceBadName},
  };
  for (const Case& c : cases) {
    auto record = Registration(kTrainer, c.selector, c.name);
    record.type = c.type;
    const auto call = port.Deliver(sut, kTrainer, service_manager::kRegisterServiceEntrySelector,
                                   &record, c.size);
    EXPECT_EQ(RecordOf<StatusReply>(port.ReplyTo(call)).status, c.expected) << c.what;
  }
  // The rows named "A.S" were refused for other reasons, so finding that name would mean a refused
  // record had still been stored.
  EXPECT_FALSE(sut.FindService("A.S").has_value());
}

TEST_F(ServiceManagerTest, NameOf127CharactersIsAccepted) {
  // This is the longest name that fits: 127 characters and the terminator fill the 128-byte field.
  const std::string name(127, 'n');
  EXPECT_EQ(Register(kTrainer, kTrainer, 4, name).status, 0);
  EXPECT_TRUE(sut.FindService(name).has_value());
}

TEST_F(ServiceManagerTest, UnknownSelectorGetsAStatusReply) {
  const int32_t word = 0;
  const auto call = port.Deliver(sut, kTrainer, 9, word);
  EXPECT_EQ(RecordOf<StatusReply>(port.ReplyTo(call)).status, platform::kServiceUnknownRequest);
}

TEST_F(ServiceManagerTest, ConnectAllSendsOnePairAtATimeWaitingForEachReply) {
  RegisterAllFour();
  bool done = false;
  sut.ConnectAll([&] { done = true; });

  // Two pairs are ready, yet only one message is out, because the second waits for the first
  // reply.
  ASSERT_EQ(port.sent.size(), 1u);
  const auto first = RecordOf<ConnectMessage>(port.sent[0].bytes);
  EXPECT_EQ(port.sent[0].from, kManager);
  // The message goes to the observer, at the observer's selector, and carries the subject's
  // address inside it. The observer is the side that attaches.
  EXPECT_EQ(port.sent[0].to, kRobot);
  EXPECT_EQ(port.sent[0].selector, 20);
  EXPECT_EQ(first.type, kConnectMessageType);
  EXPECT_EQ(first.action, kConnectAction);
  EXPECT_EQ(first.subject.oid, kTrainer);
  EXPECT_EQ(first.subject.selector, 4);
  // The message is cut after the text's terminator, so its length is the header, the characters
  // and one zero byte, not the size of the whole structure.
  EXPECT_EQ(port.sent[0].bytes.size(), ConnectMessage::kHeaderSize + std::strlen(first.text) + 1);
  EXPECT_FALSE(done);

  // The first number is the index in port.sent and the second the status. Answering entry 0
  // releases entry 1, and answering entry 1 finishes the run.
  port.AnswerStatus(0, 0);
  ASSERT_EQ(port.sent.size(), 2u);
  const auto second = RecordOf<ConnectMessage>(port.sent[1].bytes);
  EXPECT_EQ(port.sent[1].to, kTrainer);
  EXPECT_EQ(port.sent[1].selector, 6);
  EXPECT_EQ(second.subject.oid, kRobot);
  EXPECT_EQ(second.subject.selector, 21);
  EXPECT_FALSE(done);

  port.AnswerStatus(1, 0);
  EXPECT_TRUE(done);
  EXPECT_EQ(sut.Connections().size(), 2u);
  EXPECT_EQ(port.err, "");
}

// A pair named outright (not by a pattern) asks for both of its services.
class ServiceManagerNamedPairsTest : public ServiceManagerTest {
 protected:
  // Holds the same two pairs as the built-in table gives for the trainer and the robot, but
  // written as full names. The difference shows when a service is missing: a named pair is
  // reported, while a pattern that matches nothing is passed over in silence.
  ServiceManagerNamedPairsTest()
      : ServiceManagerTest(TableOf(std::string(platform::kTrainerEffectorSubjectService) + " " +
                                   platform::kRobotCommandObserverService + "\n" +
                                   platform::kRobotSensorSubjectService + " " +
                                   platform::kTrainerSensorObserverService + "\n")) {}
};

TEST_F(ServiceManagerNamedPairsTest, PairWithUnregisteredServiceIsReportedAndSkipped) {
  // Only the trainer's effector subject is left out, so the first pair cannot be joined while the
  // second is complete.
  ASSERT_EQ(Register(kRobot, kRobot, 20, platform::kRobotCommandObserverService).status, 0);
  ASSERT_EQ(Register(kRobot, kRobot, 21, platform::kRobotSensorSubjectService).status, 0);
  ASSERT_EQ(Register(kTrainer, kTrainer, 6, platform::kTrainerSensorObserverService).status, 0);
  bool done = false;
  sut.ConnectAll([&] { done = true; });

  EXPECT_NE(port.err.find(platform::kTrainerEffectorSubjectService), std::string::npos);
  EXPECT_NE(port.err.find("is not registered"), std::string::npos);
  // The skipped pair uses no slot in port.sent, so the second pair is at index 0.
  ASSERT_EQ(port.sent.size(), 1u);
  EXPECT_EQ(port.sent[0].to, kTrainer);
  port.AnswerStatus(0, 0);
  EXPECT_TRUE(done);
  EXPECT_EQ(sut.Connections().size(), 1u);
}

// A module of one's own that only listens to the sensors: the built-in table
// joins it, and says nothing of the command channel nobody registered.
TEST_F(ServiceManagerTest, BuiltInTableJoinsASensorObserverOfAnyModuleQuietly) {
  constexpr OID kHello = 0x300;
  // The robot's command observer is registered without any subject to feed it. The pattern side
  // then yields no pair, so nothing is reported on err and only the sensor channel is joined.
  ASSERT_EQ(Register(kRobot, kRobot, 20, platform::kRobotCommandObserverService).status, 0);
  ASSERT_EQ(Register(kRobot, kRobot, 21, platform::kRobotSensorSubjectService).status, 0);
  ASSERT_EQ(Register(kHello, kHello, 4, "Hello.Sensor.OSensorFrameVectorData.O").status, 0);
  bool done = false;
  sut.ConnectAll([&] { done = true; });

  ASSERT_EQ(port.sent.size(), 1u);
  EXPECT_EQ(port.sent[0].to, kHello);
  EXPECT_EQ(port.sent[0].selector, 4);
  port.AnswerStatus(0, 0);
  EXPECT_TRUE(done);
  EXPECT_EQ(port.err, "");
}

TEST_F(ServiceManagerTest, RefusedOrFailedConnectIsReportedAndTheNextPairStillRuns) {
  RegisterAllFour();
  bool done = false;
  sut.ConnectAll([&] { done = true; });
  // Two kinds of failure are covered: the observer answers with status 5, and then the kernel
  // reports that the peer died, with no answer at all. Both let the queue move on and neither
  // leaves a connection behind, but each has its own wording on err.
  port.AnswerStatus(0, 5);
  ASSERT_EQ(port.sent.size(), 2u);
  port.FailReply(1, kernel::kErrorPeerDied);
  EXPECT_TRUE(done);
  EXPECT_TRUE(sut.Connections().empty());
  EXPECT_NE(port.err.find("failed: status 5"), std::string::npos);
  EXPECT_NE(port.err.find("failed: kernel status 108"), std::string::npos);
}

TEST_F(ServiceManagerTest, SendThatFailsAtOnceMovesOnToTheNextPair) {
  RegisterAllFour();
  // The send itself fails, so no reply callback will ever come. The manager has to move on from
  // the failure directly, or done would not run; here it runs before ConnectAll returns.
  port.sendForReplyFailure = kernel::kErrorNoSuchObject;
  bool done = false;
  sut.ConnectAll([&] { done = true; });
  EXPECT_TRUE(done);
  EXPECT_TRUE(port.sent.empty());
  EXPECT_NE(port.err.find("kernel status 101"), std::string::npos);
}

TEST_F(ServiceManagerTest, SubjectThatLeavesWhileItsObserverAttachesIsDisconnectedAtOnce) {
  RegisterAllFour();
  sut.ConnectAll([] {});
  ASSERT_EQ(port.sent.size(), 1u);  // the robot's observer attaching to the trainer
  // The trainer goes while the robot's reply is still awaited, so no connection is recorded yet
  // that could be undone. When the robot then reports success it is attached to a subject that no
  // longer exists, and has to be told to disconnect.
  sut.OnObjectGone(kTrainer);
  port.AnswerStatus(0, 0);
  ASSERT_EQ(port.sent.size(), 2u);
  EXPECT_EQ(port.sent[1].to, kRobot);
  EXPECT_EQ(RecordOf<ConnectMessage>(port.sent[1].bytes).action, kDisconnectAction);
  EXPECT_TRUE(sut.Connections().empty());
}

TEST_F(ServiceManagerTest, StaleReplyDoesNotAdvanceTheQueue) {
  RegisterAllFour();
  sut.ConnectAll([] {});
  // A copy of the first callback is kept so that it can be run again after its reply was used. By
  // then the second connect is the one in flight.
  auto stale = port.sent[0].onReply;
  port.AnswerStatus(0, 0);
  ASSERT_EQ(port.sent.size(), 2u);
  const int32_t reply[2] = {2, 0};
  // If this late call were taken for the second pair's reply, there would be two connections
  // instead of one.
  stale(kernel::kOK, reinterpret_cast<const uint8_t*>(reply), sizeof(reply));
  EXPECT_EQ(port.sent.size(), 2u);
  EXPECT_EQ(sut.Connections().size(), 1u);
}

class ConnectedServiceManagerTest : public ServiceManagerTest {
 protected:
  // Joins both pairs and then clears port.sent, so tests built on this fixture count their own
  // messages from index 0.
  void SetUp() override {
    RegisterAllFour();
    sut.ConnectAll([] {});
    port.AnswerStatus(0, 0);
    port.AnswerStatus(1, 0);
    ASSERT_EQ(sut.Connections().size(), 2u);
    port.sent.clear();
  }
};

TEST_F(ConnectedServiceManagerTest, ObjectGoneDisconnectsTheObserversOfItsSubjectsOnly) {
  sut.OnObjectGone(kTrainer);
  // The trainer's subject had the robot's observer; the trainer's own observer
  // is gone with it and is not told.
  ASSERT_EQ(port.sent.size(), 1u);
  const auto message = RecordOf<ConnectMessage>(port.sent[0].bytes);
  EXPECT_EQ(port.sent[0].to, kRobot);
  EXPECT_EQ(port.sent[0].selector, 20);
  EXPECT_EQ(message.type, kConnectMessageType);
  EXPECT_EQ(message.action, kDisconnectAction);
  EXPECT_EQ(message.subject.oid, kTrainer);
  EXPECT_EQ(message.subject.selector, 4);
  EXPECT_TRUE(sut.Connections().empty());
  EXPECT_FALSE(sut.FindService(platform::kTrainerEffectorSubjectService).has_value());
  EXPECT_TRUE(sut.FindService(platform::kRobotSensorSubjectService).has_value());
}

// The trainer stays alive here and withdraws its entries itself. Its own reply is ready when the
// request returns, while the disconnect sent to the robot is still unanswered, so the caller does
// not wait for the observers.
TEST_F(ConnectedServiceManagerTest, CleanUpIsAnsweredBeforeObserversAreTold) {
  const auto reply = CleanUp(kTrainer, kTrainer);
  EXPECT_EQ(reply.status, 0);
  ASSERT_EQ(port.sent.size(), 1u);
  EXPECT_EQ(port.sent[0].to, kRobot);
  EXPECT_EQ(RecordOf<ConnectMessage>(port.sent[0].bytes).action, kDisconnectAction);
  // A later death of the same object has nothing left to undo.
  port.AnswerStatus(0, 0);
  sut.OnObjectGone(kTrainer);
  EXPECT_EQ(port.sent.size(), 1u);
}

class OneSubjectTwoObserversTest : public ServiceManagerTest {
 protected:
  // One subject feeds two observers, so losing that subject gives two disconnects to put in order.
  OneSubjectTwoObserversTest() : ServiceManagerTest(TableOf("A.S X.O\nA.S Y.O\n")) {}
};

TEST_F(OneSubjectTwoObserversTest, DisconnectsAlsoGoOutOneAtATime) {
  ASSERT_EQ(Register(kTrainer, kTrainer, 4, "A.S").status, 0);
  ASSERT_EQ(Register(kRobot, kRobot, 20, "X.O").status, 0);
  ASSERT_EQ(Register(kOther, kOther, 6, "Y.O").status, 0);
  sut.ConnectAll([] {});
  port.AnswerStatus(0, 0);
  port.AnswerStatus(1, 0);
  ASSERT_EQ(sut.Connections().size(), 2u);

  sut.OnObjectGone(kTrainer);
  // The connect messages were not cleared and hold indexes 0 and 1, so the first disconnect is
  // entry 2. The one for kOther appears as entry 3 only after the robot has answered.
  ASSERT_EQ(port.sent.size(), 3u);
  EXPECT_EQ(port.sent[2].to, kRobot);
  port.AnswerStatus(2, 0);
  ASSERT_EQ(port.sent.size(), 4u);
  EXPECT_EQ(port.sent[3].to, kOther);
  EXPECT_EQ(RecordOf<ConnectMessage>(port.sent[3].bytes).action, kDisconnectAction);
}

// The trainer is the subject of one pair and the observer of the other, and it is still alive, so
// both observers get a message, the trainer among them. When an object has gone, only the other
// side is told.
TEST_F(ConnectedServiceManagerTest, DisconnectRequestTellsEveryObserverOfTheSendersConnections) {
  const int32_t word = 0;
  const auto call = port.Deliver(sut, kTrainer, service_manager::kDisconnectSelector, word);
  EXPECT_EQ(RecordOf<StatusReply>(port.ReplyTo(call)).status, 0);
  ASSERT_EQ(port.sent.size(), 1u);
  port.AnswerStatus(0, 0);
  ASSERT_EQ(port.sent.size(), 2u);
  EXPECT_EQ(port.sent[1].to, kTrainer);
  EXPECT_EQ(RecordOf<ConnectMessage>(port.sent[1].bytes).action, kDisconnectAction);
  EXPECT_TRUE(sut.Connections().empty());
  // The registrations stay: a connect request joins them again.
  port.AnswerStatus(1, 0);
  const auto again = port.Deliver(sut, kTrainer, service_manager::kConnectSelector, word);
  // The connect request is answered at once, while the connect message it caused is still waiting
  // for the robot's answer.
  EXPECT_EQ(RecordOf<StatusReply>(port.ReplyTo(again)).status, 0);
  ASSERT_EQ(port.sent.size(), 3u);
  EXPECT_EQ(RecordOf<ConnectMessage>(port.sent[2].bytes).action, kConnectAction);
}

TEST_F(ConnectedServiceManagerTest, ConnectingAgainSkipsPairsAlreadyConnected) {
  bool done = false;
  sut.ConnectAll([&] { done = true; });
  // With nothing left to send there is no reply to wait for, so done runs inside ConnectAll.
  EXPECT_TRUE(done);
  EXPECT_TRUE(port.sent.empty());
}

TEST_F(ServiceManagerTest, ModulesInitialisedBootStepConnectsAndOtherStepsAreDoneAtOnce) {
  RegisterAllFour();
  // A counter rather than a flag, so that a callback run twice would also show. It reaches 1 at
  // once for the step with no work, and 2 only after both connect replies are in.
  int done = 0;
  sut.OnBootStep(platform::BootStep::kModulesLaunched, [&] { ++done; });
  EXPECT_EQ(done, 1);
  EXPECT_TRUE(port.sent.empty());
  sut.OnBootStep(platform::BootStep::kModulesInitialised, [&] { ++done; });
  EXPECT_EQ(done, 1);
  port.AnswerStatus(0, 0);
  port.AnswerStatus(1, 0);
  EXPECT_EQ(done, 2);
}

// The robot's command channel takes one subject: two modules that both match
// the built-in pattern (or a table that names two) would leave one of them
// commanding nothing while it waits for the robot for ever.
TEST(RobotCommandersTest, ASecondSubjectForTheRobotsCommandsIsAClash) {
  const std::string robot = platform::kRobotCommandObserverService;
  struct Case {
    std::vector<platform::ConnectionPair> pairs;
    const char* clash;  // the start of the line, empty for none
  };
  // A clash needs two different subjects on the robot's command observer. The same subject listed
  // twice counts once, and two subjects on another observer are allowed.
  const Case cases[] = {
      {{{"LimbTrainer.Effector.OCommandVectorData.S", robot}}, ""},
      {{{"A.Effector.OCommandVectorData.S", robot}, {"A.Effector.OCommandVectorData.S", robot}},
       ""},                                    // named and matched by a pattern: one subject
      {{{"A.S", "B.O"}, {"C.S", "B.O"}}, ""},  // an observer of a module's own may have many
      {{{"LimbTrainer.Effector.OCommandVectorData.S", robot},
        {"Probe.Effector.OCommandVectorData.S", robot}},
       "LimbTrainer.Effector.OCommandVectorData.S and Probe.Effector.OCommandVectorData.S "
       "would both command the robot"},
  };
  for (const Case& c : cases) {
    const std::string clash = platform::RobotCommanderClash(c.pairs);
    EXPECT_EQ(clash.substr(0, std::strlen(c.clash)), c.clash) << clash;
    // Comparing with an empty prefix succeeds for any text, so the rows that expect no clash rest
    // on this second check.
    EXPECT_EQ(clash.empty(), *c.clash == '\0') << clash;
  }
}

TEST_F(ServiceManagerTest, TwoModulesCommandingTheRobotEndTheSessionWithNothingJoined) {
  RegisterAllFour();
  // This name has the same ending as the trainer's command subject, so the built-in pattern
  // matches both and the robot would have two commanders.
  ASSERT_EQ(Register(kOther, kOther, 4, "Probe.Effector.OCommandVectorData.S").status, 0);
  bool done = false;
  sut.ConnectAll([&] { done = true; });
  EXPECT_TRUE(port.sent.empty()) << "a channel was joined";
  // The callback is held back on purpose: running it would let the boot go on, whereas a clash
  // ends the session with exit status 1 and a reason that tells the user what to do.
  EXPECT_FALSE(done) << "the modules would be launched";
  ASSERT_EQ(port.shutdowns.size(), 1u);
  EXPECT_EQ(port.shutdowns[0].exitStatus, 1);
  EXPECT_NE(port.shutdowns[0].reason.find("run one of them at a time"), std::string::npos)
      << port.shutdowns[0].reason;
}

TEST(ServiceManagerTableTest, TableTextFromTheKernelReplacesTheBuiltInTable) {
  FakePort port;
  // The text has to be in place before Start, which is where the manager takes the table from the
  // port.
  port.connectionTable = "# mine\nX.S Y.O\n";
  ServiceManager sut;
  sut.Start(port, kManager);
  (void)port.Deliver(sut, kTrainer, service_manager::kRegisterServiceEntrySelector,
                     Registration(kTrainer, 4, "X.S"));
  (void)port.Deliver(sut, kRobot, service_manager::kRegisterServiceEntrySelector,
                     Registration(kRobot, 9, "Y.O"));
  bool done = false;
  sut.ConnectAll([&] { done = true; });
  ASSERT_EQ(port.sent.size(), 1u);
  EXPECT_EQ(port.sent[0].to, kRobot);
  EXPECT_EQ(port.sent[0].selector, 9);
  port.AnswerStatus(0, 0);
  EXPECT_TRUE(done);
}

TEST(ServiceManagerTableTest, UnreadableTableTextConnectsNothingAndSaysWhy) {
  FakePort port;
  port.connectionTable = "X.S\n";
  ServiceManager sut;
  sut.Start(port, kManager);
  EXPECT_NE(port.err.find("connection table:1: expected SUBJECT-SERVICE OBSERVER-SERVICE"),
            std::string::npos);
  bool done = false;
  sut.ConnectAll([&] { done = true; });
  // Even without a usable table the callback runs, so the step that waits for it is not left
  // hanging.
  EXPECT_TRUE(done);
  EXPECT_TRUE(port.sent.empty());
}

TEST(SystemServicesTest, AddsTheFiveServicesInBootOrder) {
  platform::SystemObjectList objects;
  platform::AddServiceObjects(objects);
  std::vector<std::string> names;
  for (const auto& object : objects) names.push_back(object->Name());
  // The comparison covers order as well as content, so adding, removing or moving a service means
  // changing this list too.
  EXPECT_EQ(names, (std::vector<std::string>{"OServiceManager", "OObjectManager", "OPowerManager",
                                             "OSystemLogger", "FileSystemManager"}));
  EXPECT_NE(platform::FindSystemObject<platform::PowerManager>(objects), nullptr);
}

TEST(ConnectionTableTest, ParsesPairsCommentsAndBlankLines) {
  // Covers leading blanks, several blanks or a tab between names, a comment after a pair, and
  // lines that hold no pair. Pairs keep the order of the text.
  const auto table = TableOf(
      "# the robot's channels\n"
      "\n"
      "  A.S   B.O  # trailing comment\n"
      "C.S\tD.O\n");
  ASSERT_EQ(table.Pairs().size(), 2u);
  EXPECT_EQ(table.Pairs()[0].subject, "A.S");
  EXPECT_EQ(table.Pairs()[0].observer, "B.O");
  EXPECT_EQ(table.Pairs()[1].subject, "C.S");
  EXPECT_EQ(table.Pairs()[1].observer, "D.O");
}

TEST(ConnectionTableTest, RefusesLinesThatAreNotTwoNamesWithTheirLineNumber) {
  // One name, three names, and a name of 128 characters, one more than a registration accepts.
  const std::string bad[] = {"A.S\n", "A.S B.O C.O\n", "A.S " + std::string(128, 'x') + "\n"};
  for (const std::string& text : bad) {
    ConnectionTable table;
    std::string error;
    EXPECT_FALSE(ConnectionTable::Parse("# ok\n" + text, "conn.txt", &table, &error)) << text;
    // Searching backwards from position 0 can match only at the start, so this tests that the
    // message begins with the file name and line number.
    EXPECT_EQ(error.rfind("conn.txt:2: ", 0), 0u) << error;
  }
}

TEST(ConnectionTableTest, BuiltInTableJoinsTheTrainerToTheRobot) {
  platform::ServiceRegistry registry;
  for (const char* name :
       {platform::kTrainerEffectorSubjectService, platform::kTrainerSensorObserverService,
        platform::kRobotCommandObserverService, platform::kRobotSensorSubjectService}) {
    // The four names share one address because pairing goes by name alone; who owns the services
    // plays no part in it.
    ASSERT_EQ(registry.Register(name, {kTrainer, 4}), 0);
  }
  const auto pairs = ConnectionTable::BuiltIn().PairsFor(registry);
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0].subject, platform::kTrainerEffectorSubjectService);
  EXPECT_EQ(pairs[0].observer, platform::kRobotCommandObserverService);
  EXPECT_EQ(pairs[1].subject, platform::kRobotSensorSubjectService);
  EXPECT_EQ(pairs[1].observer, platform::kTrainerSensorObserverService);
}

// "*SUFFIX" stands for the registered names that end in SUFFIX, each longer
// than it; the named side of the pair stays as it is.
TEST(ConnectionTableTest, PatternStandsForEveryRegisteredNameWithItsEnd) {
  platform::ServiceRegistry registry;
  // "B.Talk.O" is registered before "A.Talk.O", yet the first row expects A before B, so matches
  // come out in name order. ".Talk.O" is no longer than the ending, and "A.Talk.OX" does not end
  // in it.
  for (const char* name : {"B.Talk.O", "A.Talk.O", ".Talk.O", "A.Talk.OX", "A.Talk.S"}) {
    ASSERT_EQ(registry.Register(name, {kTrainer, 4}), 0);
  }
  struct Case {
    const char* table;
    std::vector<std::string> pairs;  // "subject observer"
  };
  // In the second row "X.O" is not registered but still appears, because a named side is not
  // looked up at this stage. A missing named service is reported later, when the pair is
  // connected.
  const Case cases[] = {
      {"A.Talk.S *.Talk.O\n", {"A.Talk.S A.Talk.O", "A.Talk.S B.Talk.O"}},
      {"*.Talk.S X.O\n", {"A.Talk.S X.O"}},
      {"A.Talk.S *.Nobody.O\n", {}},
      {"A.Talk.S B.Talk.O\n", {"A.Talk.S B.Talk.O"}},
      {"A.Talk.S *B.Talk.O\n", {}},  // "B.Talk.O" itself is no longer than the end
  };
  for (const Case& c : cases) {
    std::vector<std::string> pairs;
    for (const auto& pair : TableOf(c.table).PairsFor(registry))
      pairs.push_back(pair.subject + " " + pair.observer);
    EXPECT_EQ(pairs, c.pairs) << c.table;
  }
}

TEST(ConnectionTableTest, RefusesAPairOfTwoPatternsAndAPatternWithoutAnEnd) {
  // With a pattern on both sides there is no named side to pair the matches with, and a lone "*"
  // gives no ending to match.
  for (const char* text : {"*.S *.O\n", "* B.O\n", "A.S *\n"}) {
    ConnectionTable table;
    std::string error;
    EXPECT_FALSE(ConnectionTable::Parse(text, "conn.txt", &table, &error)) << text;
    EXPECT_EQ(error.rfind("conn.txt:1: ", 0), 0u) << error;
  }
}

// A table file is read only up to 1 MiB: one byte each side of the bound.
TEST(ConnectionTableTest, FileOfMoreThanOneMebibyteIsRefused) {
  // mkstemp writes the chosen name into this array, so it must be writable, and it serves as the
  // path from then on.
  char pattern[] = "/tmp/kineta-table-XXXXXX";
  const int fd = ::mkstemp(pattern);
  ASSERT_GE(fd, 0);
  ::close(fd);
  for (const size_t size : {ConnectionTable::kMaxFileBytes, ConnectionTable::kMaxFileBytes + 1}) {
    SCOPED_TRACE(size);
    // The file is a single comment line: size - 1 hash signs and a line feed make exactly size
    // bytes. It parses without error, so only its length can have it refused. The temporary stream
    // closes at the end of the statement, so the data is written before Load reads it.
    std::ofstream(pattern, std::ios::trunc) << std::string(size - 1, '#') << "\n";
    ConnectionTable table;
    std::string error;
    const bool loaded = ConnectionTable::Load(pattern, &table, &error);
    EXPECT_EQ(loaded, size == ConnectionTable::kMaxFileBytes) << error;
    if (!loaded) {
      EXPECT_NE(error.find("larger than 1 MiB"), std::string::npos) << error;
    }
  }
  ::unlink(pattern);
}

TEST(ConnectionTableTest, MissingFileIsAClearError) {
  ConnectionTable table;
  std::string error;
  EXPECT_FALSE(ConnectionTable::Load("/nonexistent/conn.txt", &table, &error));
  // The message has to contain the path, so that the user can see which file was not found.
  EXPECT_NE(error.find("/nonexistent/conn.txt"), std::string::npos);
}

}  // namespace
