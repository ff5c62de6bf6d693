// Text-form templates compiled and read into windows, for tests.
#include "tests/support/TemplateRead.h"

#include "book/QBTemplate.h"
#include "tools/TextForm.h"

#include <gtest/gtest.h>

QByteArray TemplateResource(const QByteArray& TextForm, int Charset) {
    TTextFormError Error;
    const std::optional<QByteArray> Bytes = TextFormToResource(TextForm, Charset, &Error);
    // The failure is recorded without leaving the function, so the line below still runs and turns
    // the missing value into empty bytes.
    if (!Bytes) ADD_FAILURE() << FormatTextFormError(Error).toStdString();
    return Bytes.value_or(QByteArray());
}

void ReadTemplateBytes(const QByteArray& Resource, TComponent& Window) {
    TMemoryStream Stream;
    Stream.Data() = Resource;
    ReadTemplate(Stream, Window);
}

void ReadTextTemplate(const QByteArray& TextForm, TComponent& Window) {
    // The form is compiled with the default charset 0. A form that fails to compile is still
    // handed on, as empty bytes.
    ReadTemplateBytes(TemplateResource(TextForm), Window);
}
