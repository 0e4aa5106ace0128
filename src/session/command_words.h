// The door's command-line words.
#ifndef OWLGATE_SESSION_COMMAND_WORDS_H_
#define OWLGATE_SESSION_COMMAND_WORDS_H_

#include <string>
#include <vector>

namespace owlgate {

struct CommandWords {
  bool Swap = false;  // "SWAP" anywhere in the first three words
  bool Time = false;  // "TIME" anywhere in the first three words
};

// Words 1..3 (argv[1..3]; missing ones empty) joined by single blanks, cut
// to 255 characters and upper-cased, then searched for SWAP and TIME as
// plain substrings (so "noswap" counts, and a fourth word is never seen).
CommandWords ParseCommandWords(const std::vector<std::string>& words);

// One warning line for the operator (without "owlgate: ") per word the
// test above does not use: a word of the first three holding neither SWAP
// nor TIME in what is looked at, and every word after the third. Empty
// words (a BBS passing "") are no words. Such words never stop the door:
// a BBS may hand every door the same words.
std::vector<std::string> CommandWordWarnings(const std::vector<std::string>& words);

}  // namespace owlgate

#endif  // OWLGATE_SESSION_COMMAND_WORDS_H_
