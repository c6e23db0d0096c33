// The project parser's sections; each reads one part of the project file into
// the Project and fails through TableReader on a bad value.
#pragma once

#include "builder/project.h"
#include "builder/toml_access.h"

namespace tbuild {

void ParseProductSection(TableReader& top, Project& project);
void ParseWizardSection(TableReader& top, Project& project);
void ParseBackgroundSection(TableReader& top, Project& project);
void ParseBatchesSection(TableReader& top, Project& project);
void ParseUrlsSection(TableReader& top, Project& project);
void ParseRegistrySection(TableReader& top, Project& project);
void ParseListSections(TableReader& top, Project& project);  // shortcuts, associations, ...
void ParseFileSets(TableReader& top, Project& project);
void ParseLanguages(TableReader& top, Project& project);
void ParseOptionsSection(TableReader& top, Project& project);
void ParseBuildSection(TableReader& top, Project& project);
// After [build]: signing refuses archive_from_file.
void ParseSigningSection(TableReader& top, Project& project);

// Line breaks as Windows expects them in texts and batches: lone LF or CR -> CR LF.
std::string WindowsLineBreaks(std::string_view text);

}  // namespace tbuild
