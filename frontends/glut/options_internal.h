#pragma once
// quillora's command line as a table of options, for the tests: each row
// gives an option's spelling, its value, its lines in --help and what it
// does, so that an option is added by adding its row.

#include <cstdio>

#include "frontends/glut/options.h"

enum class ParseResult { kRun, kHelp, kVersion, kError };

struct OptionRow {
  const char* name;       // "--version"
  const char* alias;      // another spelling ("-h"), or nullptr
  const char* valueName;  // the value's name in --help ("N") for an option that takes one; nullptr for a switch
  const char* help;       // its description in --help; '\n' between lines
  ParseResult action;     // kHelp or kVersion; kRun for an option that sets something for the show
  // For kRun rows: takes the option's value (nullptr for a switch) into
  // options; false refuses the value.
  bool (*set)(const char* value, QuilloraOptions& options);
  const char* wants;      // what set accepts, for its refusal: "a whole number from 0 to 4294967295"
};

inline constexpr int kMaxOptionRows = 32;  // rows a table may have (each one's "given" flag is a bit)

// Reads argv by the table's rows. On kError, message holds one line (no
// newline) naming the offending argument; on kVersion, the version's lines
// (no final newline), the first naming the program.
ParseResult parseOptionRows(const char* program, const OptionRow* rows, int rowCount, int argc, char** argv,
                            QuilloraOptions& options, char* message, int messageSize);

// The --help text of a table of rows: the usage line, what the program
// does, each row's option and description, the exit statuses.
void writeUsage(const ProgramText& program, const OptionRow* rows, int rowCount, std::FILE* out);

// quillora's own rows.
extern const OptionRow kQuilloraOptionRows[];
extern const int kQuilloraOptionRowCount;
