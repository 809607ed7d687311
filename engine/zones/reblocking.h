// Rebuilding the text blocks of the recognised page from runs of words. A pass begins, copies each run into a numbered
// new block, deletes the old blocks and ends. Until the end the new blocks belong to this module, not to the page.
#pragma once

namespace lumorix {

// Forgets the blocks of an unfinished pass without freeing them. Returns 0.
int Rbk_BeginReblock();
// The words, of one line of `zone`, become a new last line of `block`. 0, or -1; a run that cannot
// be found adds nothing.
int Rbk_MoveToNewBlock(int zone, int block, int firstWord, int lastWord);
// Appends the new blocks to the page in the order of their numbers.
void Rbk_EndReblock();

}  // namespace lumorix
