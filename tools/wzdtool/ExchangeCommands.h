// wzdtool export and import: the design's wiring to and from other programs' files, through the
// formats of exchange/.
#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

struct TExchangeArg {
    QString Text;
    QByteArray Native; // the bytes a file name was given as
};

extern const char kExchangeHelp[];

// Runs "export" or "import" with the arguments after the command. Errors and notes go to the
// standard error, a summary to out. Returns the exit status: 0, or 2 on any error.
int RunExchange(const QString& command, const std::vector<TExchangeArg>& args, QString& out);
