// The uninstaller's small decisions: whether the support link is offered,
// whether the run ends with a restart, and which close rule takes a window.
#include "run/close_rules.h"
#include "uninstall/restart_decision.h"
#include "uninstall/support_link.h"

#include <gtest/gtest.h>

namespace tess {
namespace {

TEST(SupportLinkTest, OnlyPlainWebAndFtpAddressesAreOffered) {
  const struct {
    const char* link;
    bool offered;
  } cases[] = {
      {"https://support.example.com/help?id=1", true},
      {"http://example.com", true},
      {"ftp://files.example.org/pub", true},
      {"https://user:secret@example.com:8443/x", true},
      {"http://localhost/help", true},
      {"http://10.0.0.255/", true},
      {"https://xn--bcher-kva.example/", true},
      {"https://my_host.sub.example.com/", true},
      {"HTTP://example.com", false},
      {"Https://example.com", false},
      {"https://example.c", false},
      {"https://example.c0m", false},
      {"https://exa mple.com", false},
      {"https://example.com/a b", false},
      {"https://example.com:/x", false},
      {"https://example.com:80a/x", false},
      {"https://-example.com", false},
      {"https://example-.com", false},
      {"https://my_host.com", false},
      {"https://ex..com", false},
      {"https://intranet/", false},
      {"http://10.0.0.256/", false},
      {"mailto:help@example.com", false},
      {"file:///C:/windows/notepad.exe", false},
      {"javascript:alert(1)", false},
      {"https:example.com", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsOfferableLink(c.link), c.offered) << c.link;
}

TEST(RestartDecisionTest, OnlyACleanRunThatNeedsARestartRestarts) {
  const struct {
    RestartFacts facts;
    RestartDecision decision;
  } cases[] = {
      {{true, true, true, false}, RestartDecision::kRestart},   // automatic: no question
      {{true, true, false, true}, RestartDecision::kRestart},   // silent: the question counts as Yes
      {{true, true, false, false}, RestartDecision::kAskFirst},
      {{true, false, true, false}, RestartDecision::kNone},
      {{false, true, true, false}, RestartDecision::kNone},     // leftovers: the summary, no restart
      {{false, true, false, false}, RestartDecision::kNone},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecideRestart(c.facts), c.decision)
        << c.facts.clean_run << c.facts.restart_required << c.facts.automatic_mode << c.facts.silent_mode;
  }
}

TEST(CloseRuleTest, PatternsAndPhasesPickTheWindows) {
  const tformat::AutoCloseRule by_class{"AppMainWindow", "", "App", 0, 2};
  const tformat::AutoCloseRule by_title_part{"", "*- Editor", "Editor", 2, 4};
  const tformat::AutoCloseRule both{"*Frame", "*Viewer", "Viewer", 3, 6};
  const tformat::AutoCloseRule empty{"", "", "Nothing", 0, 6};
  const struct {
    const tformat::AutoCloseRule* rule;
    int phase;
    const char* class_name;
    const char* title;
    bool matches;
  } cases[] = {
      {&by_class, 2, "AppMainWindow", "anything", true},
      {&by_class, 4, "AppMainWindow", "anything", false},  // another phase
      {&by_class, 2, "appmainwindow", "anything", false},  // letter case counts
      {&by_class, 2, "AppMainWindow2", "", false},         // the whole name without "*"
      {&by_title_part, 4, "X", "notes.txt - Editor", true},
      {&by_title_part, 4, "X", "Editor", false},
      {&both, 2, "MainFrame", "Image Viewer", true},
      {&both, 4, "MainFrame", "Image", false},
      {&empty, 2, "AnyClass", "Any title", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CloseRuleMatches(*c.rule, c.phase, c.class_name, c.title), c.matches)
        << c.rule->ProgramName << " " << c.class_name << " / " << c.title;
  }
}

}  // namespace
}  // namespace tess
