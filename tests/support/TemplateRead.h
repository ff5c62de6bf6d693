// Window templates that a test writes as text forms: compiled by the text-form converter and
// read into a window as the opening of a book reads "|MAINFORM".
#pragma once

#include <QByteArray>

class TComponent;

// The "|MAINFORM" bytes of a text form. A text that does not compile fails the test that wrote
// it and gives no bytes (which no window reads).
QByteArray TemplateResource(const QByteArray& TextForm, int Charset = 0);
// Reads template bytes into Window; the reader's EReadError goes on to the caller.
void ReadTemplateBytes(const QByteArray& Resource, TComponent& Window);
// A text form compiled and read into Window.
void ReadTextTemplate(const QByteArray& TextForm, TComponent& Window);
