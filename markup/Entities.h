// Character references read as a browser reads them, and values written back into attributes.
#pragma once

#include <QString>
#include <QStringView>

// Where a reference stands: in an attribute's value a legacy name without its ';' that runs on
// into a letter, a digit or '=' is left as written ("?a=1&copy=2" stays a query).
enum class TEntityContext { Text, Attribute };

// Text with its character references (&amp;, &#38;, &#x26;, the named ones of HTML) replaced by
// their characters. Names are case-sensitive; the legacy few (amp, lt, gt, quot, nbsp, copy,
// reg and the Latin-1 letters and signs) are also read without their ';', as browsers read
// them. A number that is no character gives U+FFFD, one of 0x80-0x9F the Windows-1252 one.
QString DecodeEntities(QStringView Text, TEntityContext Context = TEntityContext::Text);

// The character a named reference stands for, or none for an unknown name (without '&' and ';').
char16_t NamedEntity(QStringView Name);

// Value escaped to stand between the quote (double quotes when none is given): '&' and that
// quote become references.
QString EscapeAttribute(QStringView Value, QChar Quote = u'"');
// The same with its quotes around it, ready to stand after '='.
QString QuotedAttribute(QStringView Value);
