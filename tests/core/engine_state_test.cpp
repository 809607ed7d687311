// The state guard, parameters, status fields, the hook, and the engine's start and end.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "engine/chars/chunk.h"
#include "engine/chars/word_chunk.h"
#include "engine/core/lifecycle_internal.h"
#include "tests/support/engine_fixture.h"

namespace lumorix::test {
namespace {

using ::testing::ElementsAre;
using enum StatusFlag;
using EngineStateTest = EngineTest;

// Setting the field to 0 wipes the flags, whereas other values merely add or remove some, so the
// wipe must come first for the state to be exactly `flags`.
void ForceFlags(StatusFlags flags) {
  Prop_SetStatus(StatusField::kFlags, 0);
  Eng_SetStatusFlags(flags);
}

TEST(StateGuard, AllowsEachCallOnlyInItsStates) {
  using Call = InterfaceId;
  // An empty set of flags stands for an engine that has not been started, which is why it admits
  // the startup and refuses the shutdown. A fatal error turns this round for an open session: the
  // shutdown, refused before, becomes possible. The last case is a number that names no call, and
  // it is refused too.
  const struct {
    Call call;
    StatusFlags state;
    bool allowed;
  } cases[] = {
      {Call::kStartup, {}, true},
      {Call::kStartup, kIdle, false},
      {Call::kStartup, kSessionOpen, false},
      {Call::kShutdown, {}, false},
      {Call::kShutdown, kSessionOpen, false},
      {Call::kShutdown, {kSessionOpen, kFatalError}, true},
      {Call::kResetPage, {kIdle, kFatalError}, false},
      {Call::kGetStatus, kFatalError, true},
      {Call::kStopOutput, {kSessionOpen, kFatalError}, true},
      {Call::kSetImage, {kSessionOpen, kImageDescribed}, false},
      {Call::kSetMode, kSessionOpen, false},
      {Call::kSetMode, {kSessionOpen, kImageComplete}, true},
      {Call::kCancel, {kSessionOpen, kProcessingPage}, false},
      {Call::kRecognizeRegions, kPrepared, false},
      {Call::kRecognizeRegions, {kPrepared, kImageComplete}, true},
      {Call::kEndPage, {kSessionOpen, kPrepared}, false},
      {Call::kEndSession, {kSessionOpen, kPrepared}, true},
      {static_cast<Call>(46), kIdle, false},
  };
  for (const auto& [call, state, allowed] : cases) {
    ForceFlags(state);
    EXPECT_EQ(Eng_CheckCallState(call), allowed ? kOk : kErrWrongState) << int(call) << " in " << state.bits();
  }
  // The flags outlive this test, and a later startup is refused unless they are empty.
  ForceFlags({});
}

TEST(Startup, AFailureLeavesNothingBehindAndCanBeRetried) {
  // An unknown parameter, a budget of no bytes, and a budget that is valid in itself but too small
  // for the engine to start with.
  const std::pair<PropRecord, int> cases[] = {
      {PropRecord::Int(7, 1), kErrNoSuchParameter},
      {PropRecord::Int(StartupParam::kMemoryBudget, 0), kErrBadArgument},
      {PropRecord::Int(StartupParam::kMemoryBudget, 100'000), kErrOutOfMemory},
  };
  for (const auto& [record, expected] : cases) {
    EXPECT_EQ(D_StartupIcr({&record, 1}), expected);
    // Empty flags are what the state guard demands of a startup, so a leftover flag would block
    // the next attempt.
    EXPECT_TRUE(Eng_StatusFlags().IsEmpty());
    EXPECT_EQ(Pool_GetMemoryStats().usedBytes, 0);
  }
  ASSERT_EQ(D_StartupIcr(), kOk);
  EXPECT_FALSE(Eng_IsAccelEnabled());
  EXPECT_EQ(D_Shutdown(), kOk);
  EXPECT_EQ(Pool_GetMemoryStats().usedBytes, 0);
}

TEST_F(EngineStateTest, AFatalErrorInASessionEndsWithShutdownAndAFreshStart) {
  ASSERT_EQ(D_ResetPage(), kOk);
  ASSERT_EQ(LoadImage(Picture(200, 200)), kOk);
  // The session now holds an image and a zone, so the shutdown has something to clear away before
  // the engine can start afresh.
  DefineZone({{0, 0, 99, 99}});
  EXPECT_THROW(Util_Abort(FatalCode::kMalformedMarkup), EngineFatalError);
  EXPECT_EQ(Prop_GetStatus(StatusField::kFatalErrorCode), 12);
  // After a fatal error the session cannot be closed in the ordinary way, and the shutdown has to
  // do it.
  EXPECT_EQ(D_EndSession(), kErrWrongState);
  ASSERT_EQ(D_Shutdown(), kOk);
  ASSERT_EQ(D_StartupIcr(), kOk);
  ASSERT_EQ(D_ResetPage(), kOk);
  EXPECT_EQ(LoadImage(Picture(200, 200)), kOk);
}

TEST_F(EngineStateTest, ParametersAreSetInOrderUpToTheFirstFailure) {
  // The unknown parameter 72 stands in the middle: the record before it takes effect and keeps it,
  // the one behind it is never reached.
  const PropRecord records[] = {PropRecord::Int(EngineParam::kLargestTextPoints, 40), PropRecord::Int(72, 1),
                                PropRecord::Int(EngineParam::kRecognizeYen, 1)};
  EXPECT_EQ(D_SetParameters(records), kErrNoSuchParameter);
  EXPECT_EQ(Eng_TextSizeLimits().largest, 40);
  EXPECT_EQ(Prop_GetEngineParam(EngineParam::kRecognizeYen), 0);
  EXPECT_EQ(Prop_GetEngineParam(static_cast<EngineParam>(72)), kNoSuchProperty);

  // A resolution mode that the caller has set stays the caller's, even when a later record fails.
  Prop_SetEngineParam(EngineParam::kResolutionMode, kLowResolutionMode);
  // The mode was just set to this same value by the engine itself, so the caller's record changes
  // nothing but whose setting it is.
  const PropRecord callersMode[] = {PropRecord::Int(EngineParam::kResolutionMode, kLowResolutionMode),
                                    PropRecord::Int(72, 1)};
  EXPECT_EQ(D_SetParameters(callersMode), kErrNoSuchParameter);
  // Takes back a mode that the engine chose for itself. Low resolution surviving this call shows
  // that the mode now counts as the caller's.
  Eng_UndoOwnResolutionMode();
  EXPECT_TRUE(Eng_IsLowResolutionMode());

  {
    // While a page is prepared these parameters are locked, for the caller with an error and for
    // the engine's own setter without one. The flag goes at the closing brace, before the undo
    // below.
    const StatusFlagScope prepared(kPrepared);
    const PropRecord locked = PropRecord::Int(EngineParam::kThoroughRecognition, 0);
    EXPECT_EQ(D_SetParameters({&locked, 1}), kErrWrongState);
    EXPECT_TRUE(Prop_IsOn(EngineParam::kThoroughRecognition));
    Prop_SetEngineParam(EngineParam::kResolutionMode, kNormalResolutionMode);
  }
  // Nor does a change of the engine's own that the lock refused make the mode the engine's.
  Eng_UndoOwnResolutionMode();
  EXPECT_TRUE(Eng_IsLowResolutionMode());
}

TEST_F(EngineStateTest, TextsAreCopiedInAndCutToTheBufferOnTheWayOut) {
  const int blocksBefore = Pool_CountUsed(kEveryPool);
  // Both the string and the record are gone when this returns, so the name read back below must
  // come from the engine's own copy.
  const auto setName = [](std::string name) {
    const PropRecord record = PropRecord::Text(EngineParam::kDocumentName, name);
    EXPECT_EQ(D_SetParameters({&record, 1}), kOk);
  };
  setName("first");
  setName("a name too long for the small-string buffer");
  EXPECT_STREQ(Prop_GetEngineParamPtr(EngineParam::kDocumentName), "a name too long for the small-string buffer");
  // An empty text releases the stored copy and reads back as null. With the block count back at
  // its start, neither of the two earlier names was left behind.
  setName("");
  EXPECT_EQ(Prop_GetEngineParamPtr(EngineParam::kDocumentName), nullptr);
  EXPECT_EQ(Pool_CountUsed(kEveryPool), blocksBefore);

  // The query is told of 4 bytes in a larger array. The two dots that survive show that nothing is
  // written past them, and that a text cut short gets no terminator: the zero that ends this
  // string is the array's own.
  char small[] = "......";
  char large[20];
  PropRecord version[] = {PropRecord::Query(StatusField::kVersion, small, 4),
                          PropRecord::Query(StatusField::kVersion, large, sizeof(large))};
  ASSERT_EQ(D_GetStatus(version), kOk);
  EXPECT_STREQ(small, "LMX1..");
  EXPECT_STREQ(large, "LMX12.6f");
  // The length counts the terminator: 8 characters and a zero.
  EXPECT_EQ(version[1].length, 9);
}

TEST_F(EngineStateTest, EachKindOfStatusFieldHasItsOwnRule) {
  // In turn, characters add up (3 + 4), pulled words do not sink below zero (3 - 5), the font
  // count takes the new value, progress keeps the higher one, and the orientation is replaced even
  // by a negative. For the flags a positive value adds bits and a negative one removes them:
  // -0xFFFFFE takes away bits 1 to 23, so 0x800 and 0x4 go, while 0x2000000 and bit 0 lie outside
  // it.
  const struct {
    StatusField field;
    int first, second, expected;
  } cases[] = {
      {StatusField::kCharacters, 3, 4, 7},
      {StatusField::kWordsPulled, 3, -5, 0},
      {StatusField::kFontCount, 3, 0, 0},
      {StatusField::kProgressPercent, 40, 30, 40},
      {StatusField::kPageOrientation, 2, -2, -2},
      {StatusField::kFlags, 0x2000804, -0xFFFFFE, 0x2000001},
      {static_cast<StatusField>(25), 1, 1, kNoSuchProperty},
  };
  for (const auto& [field, first, second, expected] : cases) {
    Prop_SetStatus(field, first);
    Prop_SetStatus(field, second);
    EXPECT_EQ(Prop_GetStatus(field), expected) << int(field);
  }
}

TEST_F(EngineStateTest, OnlyAFatalErrorReachesASilencedHook) {
  // Static, because the hook is a plain function without captures and could not reach a local
  // vector.
  static std::vector<InteractCode> heard;
  Eng_SetInteractHook({[](InteractCode code, void*) { heard.push_back(code); }});
  Eng_Tick();
  Prop_SetEngineParam(EngineParam::kInteractionCallbacks, 0);
  Eng_Tick();
  Eng_FatalError(kErrOutOfMemory);
  // The second tick is absent because the callbacks were off by then. The exchange empties the
  // vector, so a repeated run in the same process starts with nothing heard.
  EXPECT_THAT(std::exchange(heard, {}), ElementsAre(InteractCode::kProgressTick, InteractCode::kFatalError));
}

TEST_F(EngineStateTest, APauseShowsTheWordAndWaitsOnlyForAHookThatAnswers) {
  Guess guess;
  std::string_view("ffi").copy(guess.text, 3);
  Chunk chunks[20];
  // The loop links the chunks and gives a guess to each but the first, which therefore shows as a
  // tilde in the text.
  for (int i = 1; i < 20; ++i) {
    chunks[i - 1].next = &chunks[i];
    chunks[i].guesses = &guess;
  }
  WordChunk word;
  word.chunks = chunks;
  word.box = {1, 2, 3, 4};
  Prop_SetEngineParam(EngineParam::kInteractionDisplay, 1);
  // This hook does not announce that it answers, so showing the word must pass it by. Being called
  // at all would fail the test.
  Eng_SetInteractHook({[](InteractCode, void*) { FAIL(); }});
  Eng_InteractShowWord(word);

  InteractState shown;
  // The state can be read from within the hook during a pause and not outside it, which is why the
  // next hook fetches it itself through its user pointer.
  EXPECT_EQ(D_GetInteractState(shown), kErrWrongState);
  const auto readOut = [](InteractCode, void* state) {
    EXPECT_EQ(D_GetInteractState(*static_cast<InteractState*>(state)), kOk);
  };
  Eng_SetInteractHook({readOut, &shown, true});
  Eng_InteractShowWord(word);
  EXPECT_EQ(shown.left, 3);
  // One tilde and 19 times three letters would make 58 characters. The text is cut short of that,
  // after a whole guess rather than in the middle of one.
  EXPECT_STREQ(shown.text, "~ffiffiffiffiffiffiffiffiffiffiffiffiffiffi");
}

}  // namespace
}  // namespace lumorix::test
