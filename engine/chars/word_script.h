// Latin, Cyrillic and Greek share many letter shapes. Before a word that no lexicon has confirmed leaves the driver,
// its characters are made to agree on one alphabet: the language's own, or else the foreign one.
#pragma once

namespace lumorix {

struct WordChunk;

// Sets WordFlag::kNativeReading and kForeignReading where such a reading exists.
void Chunk_MarkScript(WordChunk& word);
void Chunk_UnifyScript(WordChunk& word);
// Whether the guesses hold both a Cyrillic letter that has a Latin twin and, further on, one that has none.
bool Chunk_LooksCyrillic(const WordChunk& word);

}  // namespace lumorix
