#pragma once

// The fonts the program ships in assets/fonts beside itself (the monospaced family of code and
// rules, with its licence): registered with the font database before the first frame, so text
// set in them never depends on what the desktop has installed.

#include <QString>
#include <QStringList>

namespace ov {

// The folder of the shipped fonts: assets/fonts beside the program.
QString bundledFontsFolder();

// Registers every .ttf and .otf file of `folder` and returns the families they hold. The short
// family name of the code font ("JetBrainsMono") is made to stand for the registered one; with
// the code font neither loaded nor installed, both of its names stand for the desktop's
// monospace face. A file that does not load is logged and skipped.
QStringList loadBundledFonts(const QString& folder);

// Makes each of `families` stand for the desktop's monospace face. A family that is not there
// would otherwise be answered with the sans-serif face, whatever the text's columns need.
void substituteMonospace(const QStringList& families);

}  // namespace ov
