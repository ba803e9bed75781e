// The number rule shared by sequence texts and the settings file, and the
// decimal separator of the user's locale that it reads and writes.
#pragma once

#include <QChar>
#include <QString>
#include <optional>

class QLocale;

// Reads text as a number: optional spaces, optional sign, digits, optionally the
// separator and digits, optionally an exponent, optional spaces, nothing else.
// A digit or the separator must follow the sign: the separator alone is a number
// ("." and "-.e5" read 0). Only the space counts as a blank. Independent of the
// process's C locale.
std::optional<double> ReadNumber(const QString &text, QChar decimalSeparator);

// The number in text, or fallback when the text is not a number.
double ReadNumberOr(const QString &text, QChar decimalSeparator, double fallback);

// The decimal separator used for every number the program writes and reads.
QChar DecimalSeparator();
void SetDecimalSeparator(QChar separator);
// Takes the separator from a locale; a full stop when the locale gives none.
void SetDecimalSeparatorFromLocale(const QLocale &locale);
