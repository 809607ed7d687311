// The keys that the writer and the reader of the model dump share, each table in the order of writing.
#pragma once

#include "engine/format/descriptors.h"

namespace lumorix {

// Each has two lines in the dump: first without the unrecognised characters, then with them.
struct TabExtentKeys {
  const char* recognised;
  const char* all;
  TabExtent TabStop::*field;
};
constexpr TabExtentKeys kTabExtentKeys[] = {
    {"tsmxtancur", "tsmxtacur", &TabStop::beforeStop},
    {"dtsmxccncur", "dtsmxcccur", &TabStop::decimalWhole},
    {"dtsmxrtncur", "dtsmxrtcur", &TabStop::afterStop},
};

template <typename Field, typename Record>
struct FieldKey {
  const char* key;
  Field Record::*field;
};

constexpr FieldKey<int16_t, TabExtent> kToNextStopKeys[] = {
    {"maxbetweenncur", &TabExtent::recognised},
    {"maxbetweencur", &TabExtent::all},
};

constexpr FieldKey<int16_t, TabStop> kColumnEdgeKeys[] = {{"lfcol", &TabStop::left}, {"rtcol", &TabStop::right}};

constexpr FieldKey<int16_t, PageFormatValues> kPageFontKeys[] = {
    {"cfont", &PageFormatValues::currentFont},
    {"pv_primfont", &PageFormatValues::primaryFont},
};

constexpr FieldKey<int16_t, PageFormatValues> kPageValueKeys[] = {
    {"pgwd", &PageFormatValues::pageWidth},      {"pght", &PageFormatValues::pageHeight},
    {"pgTopMarg", &PageFormatValues::topMargin}, {"pgBotMarg", &PageFormatValues::bottomMargin},
    {"pgLMarg", &PageFormatValues::leftMargin},  {"pgRMarg", &PageFormatValues::rightMargin},
    {"bi", &PageFormatValues::indentedRunOpen},
};

constexpr FieldKey<FzRecord*, PageFormatValues> kPageFeatureKeys[] = {
    {"cfz_bpvsp", &PageFormatValues::blockSpacing},
    {"bi_lmarg", &PageFormatValues::runLeft},
    {"bi_rmarg", &PageFormatValues::runRight},
    {"mrnpnbi_lmarg", &PageFormatValues::referenceLeft},
    {"mrnpnbi_rmarg", &PageFormatValues::referenceRight},
};

}  // namespace lumorix
