/*
 * Types small pages into the engine as markup and checks the text that the page output hands to a
 * stream. Most tests go the same way: put a page, bring it to its finished state, ask for a
 * format, then compare characters or the error code. The two drain tests fill the output queue by
 * hand instead and look only at how it empties into a stream. Order matters throughout, since a
 * format is served or refused according to whether the page is finished, stopped or discarded.
 */
#include <gmock/gmock.h>

#include "engine/core/output_queue.h"
#include "tests/result/markup_fixture.h"

namespace lumorix::test {
namespace {

using namespace std::string_literals;
using ::testing::HasSubstr;
using PageTextTest = MarkupTest;

// Folds a positive return into 0, so a test sees either kOk or the negative error code, whatever
// amount was written.
int ResultOf(OutputFormat format) {
  CIoBufferObj stream;
  stream.Attach(nullptr, 0, 0, 4096);
  return std::min(D_GetPageText(stream.callbacks(), format, 1), 0);
}

TEST_F(PageTextTest, EveryFormatGivesTheSameCharactersHoweverOftenItIsAsked) {
  PutTyped(
      "Some [[[[prose]] that is [Ubro[H[U\n"
      "ken over two lines\n\n"
      "apples      12.50      red\n"
      "pears        3.25      green\n"
      "plums      100.00      blue");
  ASSERT_EQ(D_FinishPageText(), kOk);
  ASSERT_THAT(Get(OutputFormat::kTrovPositioned), HasSubstr("[F;")) << "the zone is to end in a tab block";

  const std::string start = "Some[[prose]]thatisbro";
  const std::string rest = "kenovertwolinesapples12.50redpears3.25greenplums100.00blue";
  const auto inked = [](std::string text) {
    // Leaves printable ASCII without blanks. The zero halves of wide units and the byte order mark
    // go too: where char is signed, 0xFF is negative and falls under the first condition,
    // otherwise under the second.
    std::erase_if(text, [](char code) { return code <= ' ' || code > '~'; });
    return text;
  };
  // The second round shows that writing the page does not use it up or alter it.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(Keep(Get(OutputFormat::kTrov), "H"), start + "[H" + rest);
    EXPECT_EQ(Keep(Get(OutputFormat::kTrovPositioned), "H"), start + "[H" + rest);
    // The hyphen at the line end is "[H" in the markup and a plain "-" in the text formats.
    EXPECT_EQ(inked(Get(OutputFormat::kStoredBytesText)), start + "-" + rest);
    EXPECT_EQ(inked(Get(OutputFormat::kWideTextWithMark)), start + "-" + rest);
  }

  // The rounds above have already written these lines, so with rewriting off no characters are
  // left to give.
  Set(EngineParam::kRewriteWrittenLines, 0);
  EXPECT_EQ(Keep(Get(OutputFormat::kTrov)), "");
}

TEST_F(PageTextTest, ARepeatedRequestGivesTheWholePageAgain) {
  PutTyped("one two\nthree");
  ASSERT_EQ(D_FinishPageText(), kOk);
  for (const OutputFormat format : {OutputFormat::kTrov, OutputFormat::kTrovPositioned}) {
    const std::string first = Get(format);
    EXPECT_THAT(Keep(first, "adp"), testing::MatchesRegex(R"(\[a;.*\[d;.*\[p;.*onetwothree)"));
    EXPECT_EQ(Get(format), first);
  }
}

TEST_F(PageTextTest, ServesEachFormatOnlyInItsPhase) {
  constexpr auto kNoFormat = static_cast<OutputFormat>(2);
  Put(PageOf(TypedZone(1, "text", "[O;1250;1]")));
  EXPECT_EQ(ResultOf(OutputFormat::kTrov), kErrWrongState);
  // The same undefined format is a matter of state before the page is finished and a bad argument
  // afterwards.
  EXPECT_EQ(ResultOf(kNoFormat), kErrWrongState);
  // The zone declares code page 1250, which the Latin-1 format does not accept.
  EXPECT_EQ(ResultOf(OutputFormat::kLatin1Text), kErrCodePageMismatch);
  EXPECT_EQ(ResultOf(OutputFormat::kTrovUnfinished), kOk);

  ASSERT_EQ(D_FinishPageText(), kOk);
  EXPECT_EQ(ResultOf(OutputFormat::kTrov), kOk);
  EXPECT_EQ(ResultOf(kNoFormat), kErrBadArgument);
  EXPECT_EQ(ResultOf(OutputFormat::kTrovUnfinished), kErrBadArgument);

  ASSERT_EQ(D_StopOutput(), kOk);
  EXPECT_EQ(ResultOf(OutputFormat::kTrov), kErrWrongState);
  ASSERT_EQ(D_FinishPageText(), kOk);
  EXPECT_EQ(ResultOf(OutputFormat::kLatin1Text), kErrNoOutput) << "a page without zones";
}

TEST_F(PageTextTest, AStopFromTheHookDiscardsThePageAtTheNextCall) {
  PutTyped("text");
  DeclareFinished();
  const InteractHook previous = Eng_SetInteractHook({[](InteractCode, void*) { D_StopOutput(); }});
  EXPECT_EQ(ResultOf(OutputFormat::kStoredBytesText), kErrNoOutput);
  Eng_SetInteractHook(previous);

  // The earlier hook is back by now, so this result comes from the stop already requested and not
  // from a second one.
  EXPECT_EQ(ResultOf(OutputFormat::kTrov), kErrNoOutput);
  EXPECT_TRUE(Doc_CurrentPage().zones.IsEmpty());
}

TEST_F(PageTextTest, BytesThatTheStreamRefusesStayQueued) {
  // Takes one byte a call while there is room and then returns 0, which must end the drain without
  // losing the refused byte.
  struct SlowStream : CIoObj {
    std::string taken;
    int room = 0;
    int Write(const void* byte, int, int) override {
      if (room == 0) return 0;
      --room;
      taken += *static_cast<const char*>(byte);
      return 1;
    }
  } stream;
  std::string sent;
  // The pattern repeats every 251 bytes, so a lost or doubled block shows unless its length is a
  // multiple of 251.
  for (int i = 0; i < 9000; ++i) Eng_OutPutByte(sent.append(1, static_cast<char>(i % 251)).back());

  // The three rooms add up to the 9000 queued bytes. A drain that moves nothing returns 0, whereas
  // draining an empty queue is an error.
  for (const int room : {0, 1, 8999}) {
    stream.room = room;
    EXPECT_EQ(Eng_OutDrain(stream.callbacks()), room);
  }
  EXPECT_EQ(stream.taken, sent);
  EXPECT_EQ(Eng_OutDrain(stream.callbacks()), kErrNoOutput);
}

TEST_F(PageTextTest, AFullBufferOrAStreamThatEndsTheOutputStopsTheDrain) {
  std::string sent;
  for (int i = 0; i < 9000; ++i) Eng_OutPutByte(sent.append(1, static_cast<char>(i % 251)).back());
  std::string borrowed(5000, '\0');
  CIoBufferObj full;
  full.Attach(borrowed.data(), 5000, 0, 0);
  EXPECT_EQ(Eng_OutDrain(full.callbacks()), 5000);
  EXPECT_EQ(borrowed, sent.substr(0, 5000));
  EXPECT_EQ(Eng_OutQueuedLength(), 4000);

  struct EndingStream : CIoObj {
    std::string taken;
    int Write(const void* bytes, int, int count) override {
      // The queue goes before the bytes are read, so the drain has to hand over memory that
      // outlives it.
      Eng_OutDestroyQueue();
      taken.append(static_cast<const char*>(bytes), count);
      return count;
    }
  } ending;
  EXPECT_EQ(Eng_OutDrain(ending.callbacks()), 4000);
  EXPECT_EQ(ending.taken, sent.substr(5000));
  EXPECT_EQ(Eng_OutQueuedLength(), 0);
}

TEST_F(PageTextTest, PlainTextEncodesSignsAndLineEndsByFormat) {
  PutTyped("\x93\x96\x11\xC8");
  DeclareFinished();
  Set(EngineParam::kLineEndStyle, kLineEndCrLf);
  EXPECT_EQ(Get(OutputFormat::kLatin1Text), "\"\xAB=\xC8\r\n\r\n");
  EXPECT_EQ(Get(OutputFormat::kStoredBytesText), "\x93\x96\xAB=\xC8\r\n\r\n");
  // Little-endian units: U+201C, U+2013, U+2264 and U+00C8. Code 0x11 is one unit here but the two
  // characters 0xAB and "=" in the stored bytes.
  const std::string units = "\x1C\x20\x13\x20\x64\x22\xC8\0"s;
  // The format with the mark ends lines with CR alone under both line end styles; the one without
  // it follows the style.
  EXPECT_EQ(Get(OutputFormat::kWideTextWithMark), "\xFF\xFE" + units + "\r\0\r\0"s);
  EXPECT_EQ(Get(OutputFormat::kWideText), units + "\r\0\n\0\r\0\n\0"s);
  Set(EngineParam::kLineEndStyle, kLineEndCr);
  EXPECT_EQ(Get(OutputFormat::kLatin1Text), "\"\xAB=\xC8\r\r");
  EXPECT_EQ(Get(OutputFormat::kWideTextWithMark), "\xFF\xFE" + units + "\r\0\r\0"s);
}

TEST_F(PageTextTest, PlainTextMarksDoubtsJoinsInitialsAndKeepsBlankLines) {
  PutTyped("[u;0;0;25;80;1;-2]T he   [q;300]a[q;900]b[Ec [w;0]no\n\nnext\n\n\n\n\nlast");
  DeclareFinished();
  Set(EngineParam::kQuestionableThreshold, 500);
  Set(EngineParam::kFieldMarkers, 1);
  // A tilde precedes "a", whose 300 is below the threshold of 500, and another stands for the
  // unrecognised character. The word with [w;0] becomes two tildes, and four blank lines shrink to
  // two.
  EXPECT_EQ(Get(OutputFormat::kStoredBytesText), "<beginfield>\nThe ~ab~c ~~\n\nnext\n\n\nlast\n<endfield>\n\n");
}

TEST_F(PageTextTest, ASelectionGivesItsZonesInItsOrderWithTheirGroups) {
  Put(PageOf(TypedZone(1, "one") + TypedZone(2, "head", "[G;0;1;0;0;0;0;0;0;0;0;16]") +
             TypedZone(3, "member", "[G;2;1]") + TypedZone(4, "four")));
  DeclareFinished();
  // Zone 9 does not exist and the picture has no text, so both are passed over. Zone 3 is not
  // selected but follows zone 2, the head of its group.
  const SelectedItem selection[] = {
      {4, SelectionKind::kZone}, {9, SelectionKind::kZone}, {1, SelectionKind::kPicture}, {2, SelectionKind::kZone}};
  EXPECT_EQ(Get(OutputFormat::kStoredBytesText, selection), "four\n\nhead\n\nmember\n\n");
  const std::string markup = Get(OutputFormat::kTrov, selection);
  EXPECT_EQ(Keep(markup, "e"), "[e;4]four[e;2]head[e;3]member");
  EXPECT_THAT(markup, HasSubstr("[t;2;3;"));
}

}  // namespace
}  // namespace lumorix::test
