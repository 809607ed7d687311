// A drawn page in each script group, read through the module as a host loads it, against the text that was set.
#include <gtest/gtest.h>

#include "tests/support/drawn_page.h"
#include "tests/support/reading.h"

namespace lumorix::test {
namespace {

struct GroupPage {
  const char* group;
  const char* language;
  const char* text;
};

// Each text is long enough to wrap or nearly fill the 1340 wide paragraph and holds a number
// beside the letters peculiar to its script.
const GroupPage kGroupPages[] = {
    {"latin1", "deu",
     "Die Brücke über den Fluss blieb im Frühjahr 347 Tage gesperrt, während die Straße neu gebaut "
     "wurde."},
    {"latin2", "ces", "Starý mlynář opravil kolo u řeky a za týden semlel 215 pytlů obilí pro celou vesnici."},
    {"baltic", "lav", "Vecais zvejnieks katru rītu devās jūrā un atveda mājās 36 lielas zivis."},
    {"turkish", "tur", "Köydeki öğretmen her sabah çocuklara 42 yeni kelime öğretti ve onları deftere yazdırdı."},
    {"greek", "ell", "Ο ψαράς γύρισε στο λιμάνι με 57 μεγάλα ψάρια και τα πούλησε στην αγορά της πόλης."},
    {"cyrillic", "rus", "Старый рыбак каждое утро выходил в море и привозил домой 64 большие рыбы."},
};

TEST(ScriptGroups, TheLoadedModuleReadsAPageOfEach) {
  // Loaded once, before the loop: the same module reads all six pages in turn.
  const cli::LoadedModule module(LUMORIX_MODULE_PATH);
  for (const GroupPage& groupPage : kGroupPages) {
    SCOPED_TRACE(groupPage.group);
    tools::Sheet sheet(1500, 400);
    sheet.Paragraph(groupPage.text, {.points = 12}, 80, 120, 1340);
    // Only the group's own language is asked for, so a page gets no help from the languages of the
    // others.
    HostPage page(Scanned(sheet), {.languages = {groupPage.language}});
    // The expected side is the text that the sheet gives back, not the table's string, and both
    // sides pass through Words before they are compared.
    EXPECT_EQ(Words(cli::ReadLetters(module, page, nullptr).PlainText()), Words(sheet.text()));
  }
}

}  // namespace
}  // namespace lumorix::test
