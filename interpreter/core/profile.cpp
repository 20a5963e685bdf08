/*
 * Holds the two constant records by which zantic and its trace build differ; shared code such as
 * the start-up and the main loop reads one of them through z.profile and branches on its fields.
 */
#include "interpreter/core/profile.h"

#include "interpreter/core/limits.h"
#include "interpreter/core/main_loop.h"

namespace zantic {

// The initialisers must follow the order in which Profile declares its fields, and one left out
// silently becomes false, 0 or null, so a new field needs a value in both records. The 350 repeats
// kMaxStringSize as a plain number: change them together.
const Profile kZanticProfile = {
    .banner = kBanner,
    .versionText = kVersionText,
    .keywords = &kFullKeywords,
    .shiftStatement = true,
    .regStatementIsFunction = false,
    .blockIf = true,
    .strFormatted = true,
    .msdRoundedMinutes = false,
    .menuArrayForm = true,
    .menuListSize = 1024,
    .midOptionalCount = true,
    .maxStringSize = 350,
    .runResetsStringSize = true,
    .chrUpToStringSize = false,
    .serialThroughBios = false,
    .graphicText = true,
    .compressedFiles = true,
    .scrambledTurnsTraceOff = true,
    .switchOffAndEditorSwitches = true,
    .operatorsByFirstCharacter = false,
    .panes = false,
};

// The notice keeps the banner within 40 columns, as zantic's does.
const Profile kTraceProfile = {
    .banner = "ZANTIC ver 4.6  trace build for Linux",
    .versionText = "4.6",
    .keywords = &kTraceKeywords,
    .shiftStatement = false,
    .regStatementIsFunction = true,
    .blockIf = false,
    .strFormatted = false,
    .msdRoundedMinutes = true,
    .menuArrayForm = false,
    .menuListSize = 500,
    .midOptionalCount = false,
    .maxStringSize = 256,
    .runResetsStringSize = false,
    .chrUpToStringSize = true,
    .serialThroughBios = true,
    .graphicText = false,
    .compressedFiles = false,
    .scrambledTurnsTraceOff = false,
    .switchOffAndEditorSwitches = false,
    .operatorsByFirstCharacter = true,
    .panes = true,
};

}  // namespace zantic
