#pragma once
// The probe's console dialogue, every text the operator sees, in the order the
// prompts come. Scripts that answer the probe (the batch command among them)
// rely on these texts and this order, so they live here and nowhere else.
//
//   joint [RFLEG_J1] >                    one of the 17 joint names
//   pgain [16] >                          gain words, read as the tuning tool reads
//   igain [4] >                           them (automatic base); the defaults are the
//   dgain [1] >                           chosen joint's default gains
//   test: sine, chirp or relay [sine] >
//   amplitude [deg] [5] >                 about the held angle; the relay's height d
//   frequencies [Hz] [0.5,1,2,4,8] >      sine only
//   from [Hz] [0.5] >                     chirp only
//   to [Hz] [10] >                        chirp only
//   duration [s] [20] >                   chirp only
//   file name [probe.csv] >
//   (the test runs and the file is saved)
//   probe again? (y/n) >
//
// An empty answer takes the default in brackets. For a test after "probe
// again", every default is the answer of the test before (the gains: those of
// the joint's previous test, or its default gains for another joint). A bad
// answer gets one line on the log's note level (kineta prints it on stderr as
// "kineta: ...") and the same prompt again; the dialogue on stdout shows only
// the prompts.
//
// Gain prompts: the default gain words differ per joint (16/4/1 for the first
// and third joint of each leg, 10/4/1 for the second, the head's own, 16/4/1
// for the tail), so their brackets are formatted with the words.

namespace probe {

inline constexpr const char kJointPrompt[] = "joint [%s] > ";
inline constexpr const char kPGainPrompt[] = "pgain [%u] > ";
inline constexpr const char kIGainPrompt[] = "igain [%u] > ";
inline constexpr const char kDGainPrompt[] = "dgain [%u] > ";
inline constexpr const char kTestPrompt[] = "test: sine, chirp or relay [%s] > ";
inline constexpr const char kAmplitudePrompt[] = "amplitude [deg] [%s] > ";
inline constexpr const char kFrequenciesPrompt[] = "frequencies [Hz] [%s] > ";
inline constexpr const char kFromPrompt[] = "from [Hz] [%s] > ";
inline constexpr const char kToPrompt[] = "to [Hz] [%s] > ";
inline constexpr const char kDurationPrompt[] = "duration [s] [%s] > ";
inline constexpr const char kFileNamePrompt[] = "file name [%s] > ";
inline constexpr const char kAgainPrompt[] = "probe again? (y/n) > ";

// The answers a first test takes on empty lines.
inline constexpr const char kDefaultJoint[] = "RFLEG_J1";
inline constexpr const char kDefaultTest[] = "sine";
inline constexpr double kDefaultAmplitudeDeg = 5.0;
inline constexpr const char kDefaultFrequencies[] = "0.5,1,2,4,8";
inline constexpr double kDefaultFromHz = 0.5;
inline constexpr double kDefaultToHz = 10.0;
inline constexpr double kDefaultDurationS = 20.0;
inline constexpr const char kDefaultFileName[] = "probe.csv";

// The test names as typed.
inline constexpr const char kSineName[] = "sine";
inline constexpr const char kChirpName[] = "chirp";
inline constexpr const char kRelayName[] = "relay";

// The data file's header line.
inline constexpr const char kDataHeader[] = "t_s,reference_deg,angle_deg,duty\n";

}  // namespace probe
