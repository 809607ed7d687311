// Decides what the horizontal rules near a line are: underlines, which are linked to their words, or blanks to fill in,
// which become underscores.
#pragma once

namespace lumorix {

struct RuleSegment;
struct TextLine;
struct WordChunk;

// Links the word, and the neighbours that the same rule reaches, to the first rule that runs under it.
void Word_FindUnderline(WordChunk& word);

// Treats the rules, or parts of them, that lie between and beside the line's words.
void Line_AssociateUnderlines(TextLine& line);

// Fills the gap between two words, one of which may be null, with underscores along the rule; a `leader` gets just one.
// Null when the gap is too narrow or memory runs out.
WordChunk* Line_MakeUnderscoreWord(RuleSegment& rule, WordChunk* previous, WordChunk* next, bool leader);

}  // namespace lumorix
