#pragma once
// Why a frame's text is not a Data message, and where reading stopped.
#include <cstddef>
#include <string>

namespace libkestrio::ipc {

enum class ReadFailureKind {
  Syntax,              // malformed JSON
  EndOfInput,          // the text ended inside a value
  InvalidType,         // a JSON value of the wrong kind
  InvalidValue,        // an integer outside its range, a variant index too large
  InvalidLength,       // an array with too few elements
  UnknownVariant,      // a tag that names no variant
  MissingField,        // a required field or "t"/"c" absent
  DuplicateField,      // a field or "t"/"c" given twice
  TrailingCharacters,  // more after the value, or an extra array element
  TrailingComma,       // a comma directly before "]" or "}"
  NestingTooDeep,      // a 128th level of arrays and objects
};

struct ReadFailure {
  ReadFailureKind kind = ReadFailureKind::Syntax;
  std::string description;
  std::size_t line = 1;    // counted from 1
  std::size_t column = 0;  // bytes into the line, counted from 1; 0 before its first byte
};

}  // namespace libkestrio::ipc
