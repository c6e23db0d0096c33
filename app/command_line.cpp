/*
 * Turns the raw command line into changes to RunSettings. ParseCommandLine cuts it into tokens,
 * undoes a quote pair around a whole argument, checks for a leading slash or dash and hands the
 * rest to ApplyAtom, which writes straight into the settings. The first argument that is not
 * understood ends the parse with a usage message, and what earlier arguments have set by then
 * stays set.
 */
#include "app/command_line.h"

#include "corelib/code_page.h"
#include "corelib/path.h"

namespace tess {
namespace {

constexpr size_t kMaxArguments = 19;

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// When `atom` begins with `prefix` (any case), removes it and returns true.
bool TakePrefix(std::wstring& atom, std::wstring_view prefix) {
  if (atom.size() < prefix.size()) return false;
  if (!qx::EqualsIgnoringCase(std::wstring_view(atom).substr(0, prefix.size()), prefix)) return false;
  atom.erase(0, prefix.size());
  return true;
}

// A leading double quote and its closing quote are removed: "C:\My Dir" -> C:\My Dir.
std::wstring Unquoted(std::wstring text) {
  if (text.empty() || text[0] != L'"') return text;
  text.erase(0, 1);
  // Only the next quote goes, and text behind it is kept: "C:\a"b gives C:\ab.
  const size_t close = text.find(L'"');
  if (close != std::wstring::npos) text.erase(close, 1);
  return text;
}

// For values whose opening quote was already taken as part of the prefix: /r:"a.exe" arrives here
// as a.exe" and leaves as a.exe.
void DropTrailingQuote(std::wstring& text) {
  if (!text.empty() && text.back() == L'"') text.pop_back();
}

// A backquote stands for a quote inside a quoted value, where a real one would end the quoted run.
void BackquotesToQuotes(std::wstring& text) {
  for (wchar_t& c : text)
    if (c == L'`') c = L'"';
}

std::string BatchText(std::wstring text) {
  std::string ansi;
  qx::WideToCodePage(text, qx::kCodePageAnsi, ansi);  // unconvertible characters become "?"
  // The closing quote must go before the backquotes are translated, or a quote made from a final
  // backquote would be taken for it.
  if (!ansi.empty() && ansi.back() == '"') ansi.pop_back();
  std::string out;
  for (size_t i = 0; i < ansi.size(); ++i) {
    if (ansi[i] == '`') {
      out += '"';
    } else if (ansi[i] == '~' && i + 1 < ansi.size() && ansi[i + 1] == '~') {
      out += "\r\n";
      // Skips the second tilde of the pair, so ~~~ gives one line break and a literal tilde.
      ++i;
    } else {
      out += ansi[i];
    }
  }
  return out;
}

CommandLineOutcome Usage(std::wstring message) { return {true, std::move(message)}; }

// Returns false with the outcome filled when the atom asks for the usage display.
bool ApplyAtom(std::wstring atom, RunSettings& s, CommandLineOutcome& outcome) {
  static constexpr std::wstring_view kBatchAtoms[] = {L"B1:\"", L"B2:\"", L"B3:\""};
  if (qx::EqualsIgnoringCase(atom, L"A")) {
    s.automatic_mode = true;
  } else if (TakePrefix(atom, L"D:")) {
    s.install_dir = Unquoted(atom);
    s.install_dir_narrow = qx::ToNarrowPath(s.install_dir);
  } else if (TakePrefix(atom, L"N:")) {
    s.product_name = Unquoted(atom);
    s.has_product_name = true;
  } else if (TakePrefix(atom, L"U")) {
    // The prefix has no colon, so an atom starting with u in either case ends up here; a new
    // switch with that letter has to be tested earlier.
    s.uninstall_mode = true;
    if (!atom.empty() && atom[0] == L':') s.uninstall_key = Unquoted(atom.substr(1));
  } else if (TakePrefix(atom, L"R:\"")) {
    DropTrailingQuote(atom);
    BackquotesToQuotes(atom);
    s.run_after = atom;
  } else if (qx::EqualsIgnoringCase(atom, L"Silent")) {
    s.automatic_mode = true;
    s.silent_mode = true;
  } else if (qx::EqualsIgnoringCase(atom, L"MIN")) {
    s.minimized_mode = true;
  } else {
    // TakePrefix changes the atom only on a match, so the prefixes can be tried in turn; b1 fills
    // slot 0, b3 slot 2.
    for (int i = 0; i < 3; ++i) {
      if (TakePrefix(atom, kBatchAtoms[i])) {
        s.extra_batch[i] = BatchText(atom);
        return true;
      }
    }
    // A lone slash or dash is accepted and does nothing.
    if (atom.empty()) return true;
    outcome = Usage(L"Illegal command line atom:\r\n" + atom);
    return false;
  }
  return true;
}

}  // namespace

std::vector<std::wstring> SplitCommandLine(std::wstring_view line) {
  std::vector<std::wstring> tokens;
  size_t i = 0;
  while (true) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i >= line.size()) break;
    std::wstring token;
    bool quoted = false;
    // Quotes may open in the middle of a token, and an unclosed one takes the rest of the line,
    // blanks included.
    for (; i < line.size() && (quoted || !IsBlank(line[i])); ++i) {
      if (line[i] == L'"') quoted = !quoted;
      token += line[i];
    }
    tokens.push_back(std::move(token));
  }
  if (!tokens.empty()) tokens.erase(tokens.begin());  // the program path
  return tokens;
}

namespace {

// Launchers (and Wine's start) quote a whole argument that holds a blank:
// "/d:C:\dir with space" means /d:"C:\dir with space".
std::wstring WithoutOuterQuotes(const std::wstring& token) {
  // The last test demands that no other quote lies between the outer two, so a token with quotes
  // of its own stays as it is.
  const bool whole = token.size() >= 3 && token.front() == L'"' && token.back() == L'"' &&
                     (token[1] == L'/' || token[1] == L'-') && token.find(L'"', 1) == token.size() - 1;
  return whole ? token.substr(1, token.size() - 2) : token;
}

}  // namespace

CommandLineOutcome ParseCommandLine(std::wstring_view command_line, RunSettings& settings) {
  const std::vector<std::wstring> tokens = SplitCommandLine(command_line);
  CommandLineOutcome outcome;
  // Arguments past the limit are dropped without a message; the program path does not count
  // towards it.
  for (size_t n = 0; n < tokens.size() && n < kMaxArguments; ++n) {
    const std::wstring token = WithoutOuterQuotes(tokens[n]);
    if (token.empty() || (token[0] != L'/' && token[0] != L'-'))
      return Usage(L"Unexpected command line parameter:\r\n" + token);
    if (!ApplyAtom(token.substr(1), settings, outcome)) return outcome;
  }
  return outcome;
}

}  // namespace tess
