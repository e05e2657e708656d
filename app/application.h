// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The product's name and version: the window title, the settings folder and
// the command line's --version all show these.
inline constexpr char kApplicationName[] = "Quenlor Ampora";
inline constexpr char kApplicationVersion[] = "1.0.6";

// The entry function: the command line when asked for one, otherwise the
// single-instance guard, identity, style, main window and event loop.
// Returns the process exit status.
int runApplication(int argc, char* argv[]);
