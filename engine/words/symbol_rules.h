// The rules that look beyond one character, run on a line whose words are complete: per cent signs in three pieces,
// the language's quotes, dashes, the hyphen at the end of the line, underlines and fill-in rules.
#pragma once

namespace lumorix {

struct Chunk;
struct TextLine;
struct WordChunk;

// Once a page.
void Word_SetupSymbolRulesPage();

void Word_ApplySymbolRules(TextLine& line);

void Word_ApplyPercentRule(WordChunk& word, const TextLine& line);
// Two marks less than `maxGap` columns apart may be one character.
void Word_NormalizeQuotes(WordChunk& word, int maxGap);
// A hyphen of at least `width` columns is a dash.
void Word_MarkEmDashes(WordChunk& word, int width);
void Line_MarkSoftHyphen(TextLine& line);
// Takes the drop-capital flag from words that hold no letter or digit.
void Line_ClearSymbolOnlyRun(TextLine& line);

bool Chunk_IsRoundGlyph(const Chunk& chunk);
bool Chunk_IsRejectOnly(const Chunk& chunk);

}  // namespace lumorix
