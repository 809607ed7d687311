/*
 * Checks the format model's paragraph and table descriptors and the texts made from them. Tests
 * build temporary descriptors, commit them or fold them into committed ones, and then look at the
 * samples and references left in the shared records. Others turn the model into text with
 * D_MakeFormatText, take it with D_GetFormatText and read it back with D_PutFormatText. The model
 * and the waiting text are reached through free functions and last from call to call, so a test
 * that needs an empty model partway calls FA_FreeModel or NewSession.
 */
#include <gmock/gmock.h>

#include "engine/format/centring.h"
#include "engine/format/format_analysis.h"
#include "engine/format/format_memory.h"
#include "engine/format/format_text.h"
#include "engine/format/page_extents.h"
#include "engine/format/page_setup.h"
#include "engine/format/relation.h"
#include "engine/format/tab_block.h"
#include "tests/result/markup_fixture.h"

namespace lumorix::test {
namespace {

using ::testing::HasSubstr;

class FormatModelTest : public MarkupTest {
 protected:
  FormatModelTest() { PutTyped("text"); }

  // The first line's position goes in through the line's left edge, the margin as a separate
  // sample. The result is temporary until the caller commits it or folds it into another.
  static Ppd& Paragraph(int firstLine, int margin) {
    DocLine line;
    line.font = 1;
    line.left = static_cast<int16_t>(firstLine);
    Ppd& ppd = *FA_NewLinePpd(line, ParagraphType::kNormal);
    FA_PpdAddSample(margin, ppd, FzType::kLeftMargin);
    return ppd;
  }

  static Tpd& Table(TabKind secondStop) {
    Tpd& tpd = *FA_AllocTpd();
    FA_InitTempTpd(tpd);
    tpd.primaryFont = 1;
    tpd.instances = 1;
    FA_TpdAddSpacingSample(kLeading, tpd);
    for (const TabKind kind : {TabKind::kLeft, secondStop}) {
      // The stop has to be in the array before its position is sampled, because
      // FA_NewTabPositionFz gets the descriptor and an index, not the stop. The count goes up
      // last, so it still names the stop being filled: positions 0 and 500.
      TabStop& stop = *(tpd.stops[tpd.stopCount] = FA_AllocTabStop());
      FA_InitTabStop(stop);
      stop.kind = kind;
      FA_NewTabPositionFz(500 * tpd.stopCount, tpd, tpd.stopCount, kind);
      ++tpd.stopCount;
    }
    tpd.stops[1]->leader[0] = '.';
    return tpd;
  }

  static std::string Text(int dumpMode) {
    const int length = D_MakeFormatText(dumpMode);
    CIoBufferObj stream;
    stream.Attach(nullptr, 0, 0, 4096);
    EXPECT_EQ(D_GetFormatText(stream.callbacks()), length);
    // Text is handed over once: a second request finds nothing waiting.
    EXPECT_EQ(D_GetFormatText(stream.callbacks()), kErrNoOutput);
    return {stream.Unread().begin(), stream.Unread().end()};
  }

  static std::string Dump() {
    const std::string text = Text(kDumpModeModel);
    // The result starts with the line break before END, so the heading lines above it stay out of
    // comparisons. A text without END would make substr throw.
    return text.substr(text.find("\nEND\n"));
  }

  // The fatal code, or 0.
  static int Read(std::string text) {
    CIoBufferObj stream;
    stream.Attach(text.data(), static_cast<int>(text.size()), static_cast<int>(text.size()), 0);
    try {
      return D_PutFormatText(stream.callbacks());
    } catch (const EngineFatalError& error) {
      // The flag would otherwise outlast the caught error and still be set when the same test
      // reads its next text.
      Eng_ClearStatusFlags(StatusFlag::kFatalError);
      return error.code;
    }
  }
};

TEST_F(FormatModelTest, ParagraphsOfOneStyleShareTheirRecordsUntilTheLastIsGone) {
  Ppd& first = Paragraph(100, 0);
  FA_CommitPpd(first);
  Ppd& outdented = Paragraph(0, 100);
  // Both descriptors hold the values 0 and 100, but in opposite roles, so they are no match.
  EXPECT_EQ(FA_FindPermanentPpd(outdented), nullptr);
  FA_CommitPpd(outdented);
  // Records are shared across kinds of measurement: one record of 100 serves as first's first line
  // and as outdented's margin.
  EXPECT_EQ(outdented.Slot(FzType::kLeftMargin), first.Slot(FzType::kFirstLineLeft));

  Ppd& alike = Paragraph(110, 4);
  // 110 and 4 are close enough to 100 and 0 to match; folding then widens the first-line record to
  // a maximum of 110.
  ASSERT_EQ(FA_FindPermanentPpd(alike), &first);
  FA_UsePermanentPpd(&alike, first);
  EXPECT_EQ(first.instances, 2);
  EXPECT_EQ(first.Slot(FzType::kFirstLineLeft)->max, 110);
  EXPECT_EQ(FA_CommittedPpds().first, &first);

  FA_DiscardCommittedPpd(&first);
  // The samples 100, 100 and 110 stay counted after first is gone, because outdented still refers
  // to the record.
  EXPECT_EQ(outdented.Slot(FzType::kLeftMargin)->count, 3);
  FA_DiscardCommittedPpd(&outdented);
  EXPECT_TRUE(FA_PermanentFzList(FzType::kLeftMargin).IsEmpty());
}

TEST_F(FormatModelTest, FoldingGivesUpAnotherPermanentRecordInsteadOfMiscounting) {
  Ppd& into = Paragraph(0, 0);
  Ppd& lender = Paragraph(300, 300);
  FA_CommitPpd(into);
  FA_CommitPpd(lender);
  Ppd& from = Paragraph(0, 0);
  FA_PpdDropSlot(from, FzType::kLeftMargin);
  FzRecord* lent = from.Slot(FzType::kLeftMargin) = lender.Slot(FzType::kLeftMargin);
  // Assigning the pointer counts nothing, so the borrowed reference is added by hand. Folding must
  // take it off this record, not off the one in the same slot of into.
  ++lent->refTemp;
  FA_UsePermanentPpd(&from, into);
  EXPECT_EQ(lent->refTemp, 0);
  EXPECT_EQ(into.Slot(FzType::kLeftMargin)->refTemp, 0);
}

TEST_F(FormatModelTest, AnUndecidedRuleIsSharedLikeADecidedOne) {
  Ppd& ppd = Paragraph(0, 0);
  FA_PpdAddSample(1000, ppd, FzType::kFlushRight);
  FA_PpdAddRaggedSample(1000, 1000, ppd);
  Ppd& undecided = Paragraph(0, 0);
  FA_ShareUnsetFields(ppd, undecided);
  EXPECT_EQ(ppd.justRule, JustRule::kUndecided);
  EXPECT_EQ(ppd.Slot(FzType::kFlushRight), nullptr);
  ASSERT_NE(ppd.Slot(FzType::kRaggedRight), nullptr);

  Ppd& flush = Paragraph(0, 0);
  flush.justRule = JustRule::kFlush;
  // Here ppd is the second argument, while in the call above it was the first: either side can be
  // changed. The decided rule wins, and the ragged record goes with the undecided one.
  FA_ShareUnsetFields(flush, ppd);
  EXPECT_EQ(ppd.justRule, JustRule::kFlush);
  EXPECT_EQ(ppd.Slot(FzType::kRaggedRight), nullptr);
}

TEST_F(FormatModelTest, TablesMatchOnlyWithTheSameKindsOfStop) {
  Tpd& committed = Table(TabKind::kDecimal);
  FA_CommitTpd(committed);
  // The stops stand at 0 and 500 in both tables, so the kind of the second stop alone prevents the
  // match.
  EXPECT_EQ(FA_FindMatchingTpd(Table(TabKind::kRight)), nullptr);
  Tpd& alike = Table(TabKind::kDecimal);
  ASSERT_EQ(FA_FindMatchingTpd(alike), &committed);
  FA_FoldTpdAndFree(&alike, committed);
  EXPECT_EQ(committed.stops[1]->position->count, 2);
  EXPECT_EQ(committed.stops[1]->position->refTemp, 0);
}

TEST_F(FormatModelTest, ARelationReleasesOneEntryOfADescriptorAtATime) {
  Tpd& twice = Table(TabKind::kRight);
  Tpd& other = Table(TabKind::kDecimal);
  ZoneTabBlocks zone;
  Relation& relation = *(zone.relations = FA_AllocRelation());
  relation.owner = &zone;
  for (Tpd* tpd : {&twice, &other, &twice}) relation.tpds[relation.tpdCount++] = tpd;
  FA_ReleaseTpdFromRelation(zone, &twice, /*evenIfShared=*/true);
  // The first of the two entries for twice has gone, and the others keep their order.
  EXPECT_THAT(relation.Tpds(), ::testing::ElementsAre(&other, &twice));
  // The relation's owner is a local zone, so the relation must be released before the test
  // returns.
  FA_ReleaseRelation(&relation);
}

// The line's end was pulled in beside an obstacle; its text still ends 4 mm from the cell's right edge.
TEST_F(FormatModelTest, ACellIsRightAlignedByWhereItsTextReallyEnds) {
  DocZone cell;
  cell.flags.Set(ZoneLayoutFlag::kGroupMember);
  cell.rect = DocRect::FromEdges(0, 1000, 0, 300);
  cell.extents = DocRect::FromEdges(0, 960, 100, 200);
  DocLine line;
  line.zone = &cell;
  line.firstCell = 0;
  line.lastCell = 3;
  line.left = 700;
  // Measured from here the line would end 1000 - 940 = 60 units short of the cell's edge; measured
  // from endX it is 1000 - 960 = 40.
  line.right = 940;
  line.startX = 700;
  line.endX = 960;
  cell.lines.first = cell.lines.last = &line;
  FA_ZoneAlignmentClasses(cell);
  EXPECT_EQ(cell.horizontalAlignment, CellAlignment::kRight);
}

TEST_F(FormatModelTest, IdsKeepTheirSignHoweverManyAreUsed) {
  FA_ReserveDescriptorId(INT16_MAX);
  // Both counters now stand at the end of the 16-bit range, where one more step would wrap round
  // and change the sign.
  Doc_CurrentPage().temporaryId = INT16_MIN;
  Ppd& ppd = Paragraph(0, 0);
  EXPECT_TRUE(ppd.IsTemporary());
  FA_CommitPpd(ppd);
  EXPECT_FALSE(ppd.IsTemporary());
  FA_FreeModel();
  FA_CommitPpd(Paragraph(0, 0));
  // Freeing the model also starts the permanent ids again from 1.
  EXPECT_EQ(FA_CommittedPpds().first->id, 1);
}

TEST_F(FormatModelTest, TheSheetNamesANearbyStyleInMoreFrequentUseAsAlias) {
  Ppd& common = Paragraph(100, 0);
  common.instances = 5;
  FA_CommitPpd(common);
  // Committing does not look for a match, so this becomes style 2 beside style 1, with one use
  // against five.
  FA_CommitPpd(Paragraph(150, 0));
  constexpr char kEntry[] = "TYPE=NORMAL\nCOUNT=1\nFONT=1\nL1MARG=12 150\nLMARG=0 0\n";
  EXPECT_THAT(Text(kDumpModeStyleSheet), HasSubstr(std::string("PPDID=2\n") + kEntry));
  EXPECT_THAT(Text(kDumpModeAliases), HasSubstr(std::string("PPDID=2\nALIAS=1\n") + kEntry));
  EXPECT_EQ(D_MakeFormatText(3), kErrBadArgument);
}

TEST_F(FormatModelTest, ADumpReadsBackWithLeadersAndLongRelations) {
  Ppd& ppd = Paragraph(100, 0);
  FA_PpdAddRaggedSample(900, 1020, ppd);
  FA_CommitPpd(ppd);
  for (const int columns : {kMaxRelationColumns, 1}) {
    Relation& relation = *FA_AllocRelation();
    FA_PermanentRelations().Prepend(&relation);
    FA_CommitTpd(*(relation.tpds[relation.tpdCount++] = &Table(TabKind::kDecimal)));
    relation.columnCount = static_cast<uint16_t>(columns);
    // The lowest 16-bit value takes six characters, -32768, more than other edges need, which
    // makes the list of edges as long as its column count allows.
    std::ranges::fill(relation.leftEdges, INT16_MIN);
  }
  Doc_Document().format.blockSpacing = FA_AddFzSample(82, FzType::kBlockSpacing, 1);

  const std::string text = Text(kDumpModeModel);
  const std::string dump = Dump();
  EXPECT_THAT(dump, HasSubstr("    leader=46 0\n"));
  EXPECT_THAT(dump, HasSubstr("cfz_bpvsp=6 1\nend\n"));
  // Emptying the model first means that whatever the second dump shows was read from the text.
  NewSession();
  ASSERT_EQ(Read(text), kOk);
  // The relations come back in the opposite order.
  const auto relationsOf = [](const std::string& model) {
    // Adding 1 steps over the line break before the block. The search for the second block starts
    // there, so it cannot find the first one again.
    const size_t first = model.find("\nrelation\n") + 1;
    const size_t second = model.find("\nrelation\n", first) + 1;
    const size_t end = model.find("\nendrelation\n", second) + std::string_view("\nendrelation\n").size();
    return std::pair(model.substr(first, second - first), model.substr(second, end - second));
  };
  const std::string again = Dump();
  EXPECT_EQ(relationsOf(again).first, relationsOf(dump).second);
  EXPECT_EQ(relationsOf(again).second, relationsOf(dump).first);
  // Blocks are located by their own text, so two equal ones would be cut at the same place; the
  // different column counts keep them apart.
  const auto withoutRelations = [&](const std::string& model) {
    const auto [first, second] = relationsOf(model);
    return model.substr(0, model.find(first)) + model.substr(model.find(second) + second.size());
  };
  EXPECT_EQ(withoutRelations(again), withoutRelations(dump));
}

TEST_F(FormatModelTest, MalformedTextsAreFatal) {
  EXPECT_EQ(Read("VERSION=FA.10.0\nEND\n"), 23);
  // This version is accepted, and the text fails with the other code because END never comes.
  EXPECT_EQ(Read("VERSION=FA.11.0\n"), 16);
  for (const std::string body : {
           "ppd\nppdfz=0 0 0 0 0\nendppd",
           "ppd\nppdfz=1 0 0 0 0 0\nendppd",
           "ppd\ninst=1x\nendppd",
           "ppd\nother=1\nendppd",
           "ppd\ncompid=-1\nendppd",
           "ppd\nprimfont=1001\nendppd",
           "permfztype=8\nendpermfztype",
           "permfztype=0\npermfz\nid=2\nendpermfz\nendpermfztype",
           "permfztype=0\npermfz\nid=1\nfztype=7\nendpermfz\nendpermfztype",
           "relation\nntpds=401\nendrelation",
           "relation\nntpds=1\nreltpd=77\nendrelation",
           "relation\nncols=2\nlfedge=1\nendrelation",
           "tpd\ntabstop\nts=0\ntstype=1\ntsmxtancur=0\ntsmxtacur=0\ndtsmxccncur=0\ndtsmxcccur=0\ndtsmxrtncur=0\n"
           "dtsmxrtcur=0\nmaxnextcol=8\nmaxbetweenncur=1 1 1 1 1 1 1 1 1\nmaxbetweencur=1 1 1 1 1 1 1 1 1\nendtpd",
           "font\nid=1\nendfont",
       }) {
    EXPECT_EQ(Read("END\n" + body + "\n"), 16) << body;
    // A failed read stops partway, so what it had already built is cleared before the next text.
    FA_FreeModel();
  }
  // Carriage returns, # lines and an unknown key inside a relation are passed over, although the
  // same key inside a ppd is fatal above.
  EXPECT_EQ(
      Read("END\r\n# note\nrelation\nother=1\nendrelation\nfont\nid=9\nname=" + std::string(99, 'n') + "\nendfont\n"),
      kOk);
  // Of the 99 characters, 23 are kept.
  EXPECT_EQ(Doc_Font(9).name, std::string(23, 'n'));
}

TEST_F(FormatModelTest, HandsOverAsMuchTextAsTheStreamTakesAndKeepsTheRest) {
  const int length = D_MakeFormatText(kDumpModeStyleSheet);
  // As a signed char, 0xFF equals -1, the usual end-of-input value, so it shows that such a byte
  // passes through as text.
  FA_TextPutc(0xFF);
  FA_TextPutc('z');
  uint8_t room[10];
  CIoBufferObj full;
  full.Attach(room, sizeof room, 0, 0);
  // The stream has room for 10 bytes and takes just those; the remaining length + 2 - 10 wait for
  // the next call.
  EXPECT_EQ(D_GetFormatText(full.callbacks()), 10);
  CIoBufferObj rest;
  rest.Attach(nullptr, 0, 0, 4096);
  EXPECT_EQ(D_GetFormatText(rest.callbacks()), length + 2 - 10);
  ASSERT_GE(rest.Unread().size(), 2u);
  EXPECT_THAT(rest.Unread().last(2), ::testing::ElementsAre(0xFF, 'z'));

  ASSERT_GT(D_MakeFormatText(kDumpModeStyleSheet), 0);
  // The refused mode still discards the text that was waiting, as the next call shows.
  EXPECT_EQ(FA_SetDumpMode(3), kErrBadArgument);
  EXPECT_EQ(D_GetFormatText(rest.callbacks()), kErrNoOutput);
}

TEST_F(FormatModelTest, ReadsTheThreeHundredAndFirstCharacterOfALineAsTheNextLine) {
  std::string line = "cfont=5";
  // Blanks fill the line to exactly 300 characters and do not disturb the value. In the second
  // read, x is character 301 and is taken as a line of its own, which is fatal.
  line.resize(300, ' ');
  EXPECT_EQ(Read("END\n" + line + "\n"), kOk);
  EXPECT_EQ(Doc_Document().format.currentFont, 5);
  EXPECT_EQ(Read("END\n" + line + "x\n"), 16);
}

TEST_F(FormatModelTest, FitsThePaperToThePage) {
  EXPECT_THAT(Text(kDumpModeStyleSheet), HasSubstr("PAGESIZE=LETTER\n\nPTMARG=254 254 1905 2540\n"));
  struct Case {
    int width, height;
    PaperClass paper;
    int scaling;
  };
  // Sizes are in tenths of a millimetre. A height of 3067 exceeds letter's 2794 but fits legal's
  // 3556; a width of 2337 exceeds the 2159 of both, which leaves A3.
  for (const Case& page : {Case{2000, 2700, PaperClass::kLetter, 98}, Case{2000, 3067, PaperClass::kLegal, 100},
                           Case{2337, 2700, PaperClass::kA3, 100}}) {
    PageExtentRecord record{nullptr, {-1, -1, -1, -1}, DocRect::FromEdges(1, page.width, 1, page.height), false, true};
    Doc_Document().pageExtents.Append(&record);
    const PageSetup setup = FA_ComputePageSetup();
    // The list points at a record local to this pass of the loop, so it is emptied before the
    // record goes out of scope.
    Doc_Document().pageExtents = {};
    EXPECT_EQ(setup.paper, page.paper);
    EXPECT_EQ(setup.scaling, page.scaling);
  }
  // The document keeps the lowest scaling of the three pages, though the last two came out at 100.
  EXPECT_EQ(Doc_Document().minimumScaling, 98);
}

}  // namespace
}  // namespace lumorix::test
