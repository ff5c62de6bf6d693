// A list of edits to a text, made in one pass: each replaces a stretch of the text as it was.
#pragma once

#include <QString>
#include <vector>

class TEditList {
public:
    // Replaces the text from Start up to End with Text; an insertion when they are equal.
    void Replace(qsizetype Start, qsizetype End, QString Text) {
        FEdits.push_back({Start, End, std::move(Text)});
    }
    void Insert(qsizetype At, QString Text) { Replace(At, At, std::move(Text)); }
    void Remove(qsizetype Start, qsizetype End) { Replace(Start, End, {}); }

    bool IsEmpty() const { return FEdits.empty(); }
    // How many edits there are, and back to so many: what was added since is taken back.
    size_t Count() const { return FEdits.size(); }
    void TakeBackTo(size_t Count) { FEdits.resize(std::min(Count, FEdits.size())); }

    // Text with the edits made. Edits at one place are made in the order they were added; an
    // edit that starts inside one made before is left out.
    QString ApplyTo(const QString& Text) const;

private:
    struct TEdit {
        qsizetype Start, End;
        QString Text;
    };
    std::vector<TEdit> FEdits;
};
