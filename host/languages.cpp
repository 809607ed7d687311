/*
 * Holds the fixed table of languages and answers lookups in it by code. It also picks a substitute
 * for a language that a module lacks, working from the marks alone and not from the table. The ids
 * tie the two together, since a language's id is its index in a LANG_ENA.
 */
#include "host/languages.h"

#include <algorithm>

namespace host {
namespace {

// Ids ascend with gaps (13 is followed by 15), so a position in this table is not an id. Each id
// must stay below kLanguageCount, because callers index a LANG_ENA with it, and English must keep
// the id kEnglish.
constexpr Language kLanguages[] = {
    {0, "eng", "English", "en_US"},
    {1, "deu", "German", "de_DE"},
    {2, "fra", "French", "fr_FR"},
    {3, "nld", "Dutch", "nl_NL"},
    {4, "nor", "Norwegian", "nb_NO"},
    {5, "swe", "Swedish", "sv_SE"},
    {6, "fin", "Finnish", "fi_FI"},
    {7, "dan", "Danish", "da_DK"},
    {8, "isl", "Icelandic", "is_IS"},
    {9, "por", "Portuguese", "pt_PT"},
    {10, "spa", "Spanish", "es_ES"},
    {11, "cat", "Catalan", "ca_ES"},
    {12, "glg", "Galician", "gl_ES"},
    {13, "ita", "Italian", "it_IT"},
    {15, "ell", "Greek", "el_GR"},
    {16, "pol", "Polish", "pl_PL"},
    {17, "ces", "Czech", "cs_CZ"},
    {18, "ron", "Romanian", "ro_RO"},
    {19, "hun", "Hungarian", "hu_HU"},
    {20, "slk", "Slovak", "sk_SK"},
    {21, "hrv", "Croatian", "hr_HR"},
    {22, "slv", "Slovenian", "sl_SI"},
    {23, "sqi", "Albanian", "sq_AL"},
    {24, "tur", "Turkish", "tr_TR"},
    {25, "est", "Estonian", "et_EE"},
    {26, "lav", "Latvian", "lv_LV"},
    {27, "lit", "Lithuanian", "lt_LT"},
    {30, "srp", "Serbian", "sr_RS"},
    {31, "mkd", "Macedonian", "mk_MK"},
    {33, "ukr", "Ukrainian", "uk_UA"},
    {34, "bul", "Bulgarian", "bg_BG"},
    {35, "bel", "Belarusian", "be_BY"},
    {36, "rus", "Russian", "ru_RU"},
    {39, "afr", "Afrikaans", "af_ZA"},
    {40, "aym", "Aymara", "ay_BO"},
    {41, "eus", "Basque", "eu_ES"},
    {44, "bre", "Breton", "br_FR"},
    {51, "kal", "Greenlandic", "kl_GL"},
    {52, "fao", "Faroese", "fo_FO"},
    {54, "fry", "Frisian", "fy_NL"},
    {55, "fur", "Friulian", "fur_IT"},
    {56, "gle", "Irish", "ga_IE"},
    {57, "gla", "Scottish Gaelic", "gd_GB"},
    {61, "ltg", "Latgalian", "ltg_LV"},
    {63, "ind", "Indonesian", "id_ID"},
    {70, "kur", "Kurdish", "kmr_Latn"},
    {71, "lat", "Latin", "la"},
    {75, "msa", "Malay", "ms_MY"},
    {87, "oci", "Occitan", "oc_FR"},
    {105, "roh", "Romansh", "rm_CH"},
    {108, "swa", "Swahili", "sw_TZ"},
    {113, "tgl", "Tagalog", "tl_PH"},
    {114, "hsb", "Sorbian", "hsb_DE"},
    {118, "zul", "Zulu", "zu_ZA"},
};

}  // namespace

std::span<const Language> Languages() { return kLanguages; }

const Language* FindLanguage(std::string_view code) {
  // The match is exact, so "ENG" finds nothing. The pointer returned leads into the static table
  // and stays valid while the program runs.
  const Language* found = std::ranges::find(kLanguages, code, &Language::code);
  return found == std::end(kLanguages) ? nullptr : found;
}

// A language that is in use anyway cannot change the page's script.
int ChrRecommendLanguageLmx(int /*language*/, const LANG_ENA& marks) {
  // The lowest id in use wins: marks that begin 1, 0, 2, 3 give 2. With none in use the answer is
  // English, whatever its own mark says.
  const auto inUse = std::ranges::find_if(marks, [](uint32_t mark) { return mark > 1; });
  return inUse == marks.end() ? kEnglish : static_cast<int>(inUse - marks.begin());
}

}  // namespace host
