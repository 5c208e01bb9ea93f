// A line under a file dialog that names the files of its folder that it cannot list: names that
// are not valid UTF-8 (GBK bytes from a Windows machine, for one), which Qt cannot name.
#pragma once

class QFileDialog;
class QLabel;

// Adds the line (object name "LabelUnnamedFiles", hidden while the folder has no such file) to
// a dialog that is not the platform's own, and keeps it up to date as folders are entered.
QLabel* AddUnnamedFilesNote(QFileDialog& dialog);
