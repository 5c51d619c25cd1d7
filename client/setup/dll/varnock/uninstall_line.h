// The lines of the uninstall bill of materials,
// "C=<component>,S=<component>,F=<file>,Z=<size>,X=A", and how one is credited to the extension
// package that its file lies in:
//
//     C=base,S= ,F=extend\geo\geo.dll,Z=10,X=A   becomes C=geo,S=base,F=extend\geo\geo.dll,Z=10,X=A
//
// A line already credited stays as it is, so the rewrite can run any number of times.
#pragma once

#include <string>
#include <string_view>

// The package directory of a line whose F field begins with "extend\"; empty for any other line.
std::string_view bom_extend_dir(std::string_view line);

// The line rewritten, its end kept; unchanged when it names no package directory or has fewer
// than two fields before its F field. Throws std::bad_alloc.
std::string bom_rewrite_line(std::string_view line);
