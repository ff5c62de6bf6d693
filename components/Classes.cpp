// The component core: objects, components, registry, property table helpers and the reader of
// component streams.
#include "components/Classes.h"

#include <QStringDecoder>
#include <algorithm>
#include <cmath>
#include <cstring>

// Keeps components in a tree of owners, describes each class by a table of properties, and
// rebuilds such a tree from a binary stream. TReader reads single values and TReaderImpl the
// records: a class name leads to a TClassInfo, its Create makes the component, and each property
// name is looked up there to find the setter. References wait in a fixup list until the whole tree
// is read; those into a window that is not there yet move on to a global list. The registry, the
// global lists and the read depth are plain globals without locks, so one thread must do all this
// work.
EReadError::EReadError(QString Reason) : FReason(std::move(Reason)) {
    FWhat = FReason.toStdString();
}

EReadError::EReadError(QString Reason, QString ComponentName, QString ClassName,
                       QString PropertyName, int64_t Offset)
    : FReason(std::move(Reason)), FComponentName(std::move(ComponentName)),
      FClassName(std::move(ClassName)), FPropertyName(std::move(PropertyName)), FOffset(Offset) {
    // Message() reads the members, so the text can be built only here, after the initialisers have
    // set them all.
    FWhat = Message().toStdString();
}

QString EReadError::Message() const {
    if (!HasContext()) return FReason;
    QString Where = FComponentName.isEmpty() ? QStringLiteral("<unnamed>") : FComponentName;
    if (!FClassName.isEmpty()) Where += QStringLiteral(": ") + FClassName;
    if (!FPropertyName.isEmpty()) Where += QStringLiteral(", property ") + FPropertyName;
    // A failure in Text of Edit1 at byte 42 reads "Reason (Edit1: TEdit, property Text, offset
    // 42)"; class and property are left out when they are empty.
    return QStringLiteral("%1 (%2, offset %3)").arg(FReason, Where).arg(FOffset);
}

// The position in Names is the ordinal, so the order of the names carries the values. An unknown
// name gives -1, which callers must test before they use the result.
int TEnumInfo::Ordinal(QStringView Name) const {
    for (size_t I = 0; I < Names.size(); ++I)
        if (Name.compare(QLatin1String(Names[I]), Qt::CaseInsensitive) == 0) return int(I);
    return -1;
}

int TEnumInfo::Ordinal(QLatin1StringView Name) const {
    for (size_t I = 0; I < Names.size(); ++I)
        if (Name.compare(QLatin1StringView(Names[I]), Qt::CaseInsensitive) == 0) return int(I);
    return -1;
}

QString TEnumInfo::Name(int Ordinal) const {
    if (Ordinal < 0 || size_t(Ordinal) >= Names.size()) return {};
    return QString::fromLatin1(Names[size_t(Ordinal)]);
}

// Value is written only on a match, so a caller's default survives a failed lookup.
bool TIdentMap::IdentToInt(QStringView Name, int& Value) const {
    for (const auto& E : Entries)
        if (Name.compare(QLatin1String(E.Name), Qt::CaseInsensitive) == 0) {
            Value = E.Value;
            return true;
        }
    return false;
}

bool TIdentMap::IdentToInt(QLatin1StringView Name, int& Value) const {
    for (const auto& E : Entries)
        if (Name.compare(QLatin1StringView(E.Name), Qt::CaseInsensitive) == 0) {
            Value = E.Value;
            return true;
        }
    return false;
}

// Where several names share a value, the first entry in the table gives the name.
bool TIdentMap::IntToIdent(int Value, QString& Name) const {
    for (const auto& E : Entries)
        if (E.Value == Value) {
            Name = QString::fromLatin1(E.Name);
            return true;
        }
    return false;
}

// Names that differ only in letter case must hash alike, or a QHash keyed by TNameKey would miss
// them. ASCII letters are folded by adding 32 ('A' 0x41 becomes 0x61), which spares the slower
// Unicode folding for nearly all names.
size_t qHash(const TNameKey& Key, size_t Seed) noexcept {
    size_t H = Seed ^ 0x9E3779B97F4A7C15ull;
    for (QChar C : Key.Name) {
        char16_t U = C.unicode();
        if (U < 0x80)
            U = (U >= 'A' && U <= 'Z') ? char16_t(U + 32) : U;
        else
            U = C.toCaseFolded().unicode();
        H = (H ^ U) * 0x100000001B3ull;
    }
    return H;
}

namespace {

// Builds the key form of the property index: lower-case ASCII, or the case-folded name in UTF-8
// once a character outside ASCII turns up. Stored keys and lookups must both follow this rule, or
// a property would not be found.
std::string FoldedKey(QStringView Name) {
    std::string Key;
    Key.reserve(size_t(Name.size()));
    for (QChar C : Name) {
        const char16_t U = C.unicode();
        if (U >= 0x80) return Name.toString().toCaseFolded().toStdString();
        Key += char(U >= 'A' && U <= 'Z' ? U + 32 : U);
    }
    return Key;
}

const TPropInfo* FindFolded(const TClassInfo::TPropIndex& Index, std::string_view Key) {
    return Index.Find(Key);
}

const TPropInfo* FindIn(const TClassInfo::TPropIndex& Index, QStringView Name) {
    // Names of up to 256 ASCII characters are folded on the stack, so the usual lookup allocates
    // nothing. A longer or non-ASCII name goes through FoldedKey, which gives the same key for
    // ASCII text.
    char Buffer[256];
    if (Name.size() > qsizetype(sizeof Buffer)) return FindFolded(Index, FoldedKey(Name));
    for (qsizetype I = 0; I < Name.size(); ++I) {
        const char16_t U = Name[I].unicode();
        if (U >= 0x80) return FindFolded(Index, FoldedKey(Name));
        Buffer[I] = char(U >= 'A' && U <= 'Z' ? U + 32 : U);
    }
    return FindFolded(Index, std::string_view(Buffer, size_t(Name.size())));
}

const TPropInfo* FindIn(const TClassInfo::TPropIndex& Index, QLatin1StringView Name) {
    char Buffer[256];
    const char* D = Name.data();
    if (Name.size() > qsizetype(sizeof Buffer)) return FindIn(Index, QString(Name));
    for (qsizetype I = 0; I < Name.size(); ++I) {
        const auto U = uint8_t(D[I]);
        // A byte from 0x80 up is one Latin-1 character but two bytes in the UTF-8 key, so it
        // cannot be copied as it stands; the QString form does the conversion.
        if (U >= 0x80) return FindIn(Index, QString(Name));
        Buffer[I] = char(U >= 'A' && U <= 'Z' ? U + 32 : U);
    }
    return FindFolded(Index, std::string_view(Buffer, size_t(Name.size())));
}

} // namespace

size_t TClassInfo::TPropIndex::Hash(std::string_view Key) {
    uint64_t H = 0xCBF29CE484222325ull;
    for (char C : Key)
        H = (H ^ uint8_t(C)) * 0x100000001B3ull;
    // Slots are chosen by the low bits alone; the shift mixes the high bits into them, so keys
    // that differ there spread out as well.
    return size_t(H ^ (H >> 29));
}

// Adds a key or replaces its entry, with open addressing: a taken slot sends the search on to the
// next, round the end of the table. Replacing is what lets a derived class override the entry it
// copied from its parent.
void TClassInfo::TPropIndex::Set(std::string Key, const TPropInfo* Prop) {
    // Keeps at least half the slots empty, so that probing, here and in Find, is sure to meet a
    // free one and end. With 16 slots the ninth key gives 18 > 16 and the table grows to 32. Sizes
    // stay powers of two, which the mask below relies on.
    if ((FCount + 1) * 2 > FSlots.size()) {
        std::vector<TSlot> Old = std::move(FSlots);
        FSlots = std::vector<TSlot>(std::max<size_t>(16, Old.size() * 2));
        FCount = 0;
        // Every key must be placed afresh, because its slot depends on the mask and the mask has
        // changed. The inner Set calls cannot grow the table again: it has twice the room.
        for (TSlot& S : Old)
            if (S.Used) Set(std::move(S.Key), S.Prop);
    }
    const size_t Mask = FSlots.size() - 1;
    for (size_t I = Hash(Key) & Mask;; I = (I + 1) & Mask) {
        TSlot& S = FSlots[I];
        if (!S.Used) {
            S = {std::move(Key), Prop, true};
            ++FCount;
            return;
        }
        if (S.Key == Key) {
            S.Prop = Prop;
            return;
        }
    }
}

const TPropInfo* TClassInfo::TPropIndex::Find(std::string_view Key) const {
    if (FSlots.empty()) return nullptr;
    const size_t Mask = FSlots.size() - 1;
    for (size_t I = Hash(Key) & Mask;; I = (I + 1) & Mask) {
        const TSlot& S = FSlots[I];
        // Entries are never removed, so a free slot proves that the key is absent. A key may also
        // be present with a null Prop; the caller then sees it as not found.
        if (!S.Used) return nullptr;
        if (S.Key == Key) return S.Prop;
    }
}

TClassInfo::TClassInfo(const char* ClassName, const TClassInfo* Parent, TCreateFunc Create,
                       std::vector<TPropInfo> Published, std::vector<TPropInfo> Stored)
    : ClassName(QString::fromLatin1(ClassName)), Parent(Parent), Create(Create),
      Published(std::move(Published)), StoredProps(std::move(Stored)) {
    // The whole chain in one index: the nearest class's entry wins.
    if (Parent) {
        // The copied entries still point into the ancestors' property vectors. A parent must
        // therefore be fully built before its child and live at least as long.
        FPublishedIndex = Parent->FPublishedIndex;
        FStoredIndex = Parent->FStoredIndex;
    }
    // A hidden property is entered as null rather than left out: that overwrites the inherited
    // entry, so the name is no longer found as published in this class or in those derived from
    // it.
    for (const TPropInfo& P : this->Published)
        FPublishedIndex.Set(FoldedKey(P.Name), P.Hidden ? nullptr : &P);
    for (const TPropInfo& P : StoredProps)
        FStoredIndex.Set(FoldedKey(P.Name), &P);
}

const TPropInfo* TClassInfo::FindPublished(QStringView Name) const {
    return FindIn(FPublishedIndex, Name);
}

const TPropInfo* TClassInfo::FindStored(QStringView Name) const {
    return FindIn(FStoredIndex, Name);
}

const TPropInfo* TClassInfo::FindPublished(QLatin1StringView Name) const {
    return FindIn(FPublishedIndex, Name);
}

const TPropInfo* TClassInfo::FindStored(QLatin1StringView Name) const {
    return FindIn(FStoredIndex, Name);
}

// A class counts as inheriting from itself. Descriptions are compared by address, so there must be
// one TClassInfo object for each class.
bool TClassInfo::InheritsFrom(const TClassInfo& Other) const {
    for (const TClassInfo* C = this; C; C = C->Parent)
        if (C == &Other) return true;
    return false;
}

bool TClassInfo::InheritsFrom(QStringView OtherName) const {
    for (const TClassInfo* C = this; C; C = C->Parent)
        if (C->ClassName.compare(OtherName, Qt::CaseInsensitive) == 0) return true;
    return false;
}

bool TClassInfo::IsComponent() const {
    return InheritsFrom(TComponent::StaticClassInfo());
}

TObject::~TObject() = default;

const TClassInfo& TObject::ClassInfo() const {
    static const TClassInfo Info("TObject", nullptr, nullptr, {});
    return Info;
}

QString TObject::ClassName() const {
    return ClassInfo().ClassName;
}

// Values and sub-objects that a class takes from a stream without having a member for them. It is
// made at the first use, so an object that keeps nothing pays for one pointer. Objects are held by
// unique_ptr, so their addresses stay put when the vector grows.
struct TPersistent::TKept {
    QHash<QString, QVariant> Values;
    std::vector<std::pair<QString, std::unique_ptr<TPersistent>>> Objects;
};

TPersistent::TPersistent() = default;
TPersistent::~TPersistent() = default;

// The static is built at the first call, and a derived class's version calls its parent's while it
// is being built. Parents are thus ready first, whatever the order in which source files are
// initialised.
const TClassInfo& TPersistent::StaticClassInfo() {
    static const TClassInfo Info("TPersistent", nullptr, nullptr, {});
    return Info;
}

// The end of the line for Assign: an override handles the sources it knows and passes the others
// here, where the copy is refused with both class names.
void TPersistent::Assign(const TPersistent& Source) {
    throw std::invalid_argument(QStringLiteral("Cannot assign a %1 to a %2")
                                    .arg(Source.ClassName(), ClassName())
                                    .toStdString());
}

QVariant TPersistent::KeptValue(QStringView Name) const {
    if (!FKept) return {};
    // Lower case on both sides, here and in SetKeptValue, makes the name independent of case. A
    // name that was never kept gives an invalid QVariant.
    return FKept->Values.value(Name.toString().toLower());
}

void TPersistent::SetKeptValue(const QString& Name, const QVariant& Value) {
    if (!FKept) FKept = std::make_unique<TKept>();
    FKept->Values.insert(Name.toLower(), Value);
}

// Returns the sub-object kept under Name and makes it at the first request. Later calls return
// that same object even if they pass another Class. This object stays the owner; null comes back
// when Class has no Create.
TPersistent* TPersistent::KeptObject(const QString& Name, const TClassInfo& Class) {
    if (!FKept) FKept = std::make_unique<TKept>();
    for (auto& [N, O] : FKept->Objects)
        if (N.compare(Name, Qt::CaseInsensitive) == 0) return O.get();
    if (!Class.Create) return nullptr;
    FKept->Objects.emplace_back(Name, std::unique_ptr<TPersistent>(Class.Create(nullptr)));
    return FKept->Objects.back().second.get();
}

namespace {
void RemoveGlobalFixupsOf(TComponent* Component);
}

// Left and Top are stored properties, which the reader looks up only after the published ones. A
// class that publishes its own Left or Top is therefore not affected by these two.
const TClassInfo& TComponent::StaticClassInfo() {
    static const TClassInfo Info("TComponent", &TPersistent::StaticClassInfo(),
                                 CreateInstance<TComponent>,
                                 {
                                     Prop::Int("Tag", &TComponent::SetTag),
                                 },
                                 {
                                     Prop::Int("Left", &TComponent::FDesignLeft),
                                     Prop::Int("Top", &TComponent::FDesignTop),
                                 });
    return Info;
}

TComponent::TComponent(TComponent* Owner) {
    if (Owner) Owner->InsertComponent(this);
}

// The order matters. Global lists are cleaned first, so that nothing resolves a reference into a
// dying object; then the listeners are told, the owned components freed, and last the owner drops
// this one from its list.
TComponent::~TComponent() {
    FDestroying = true;
    RemoveGlobalFixupsOf(this);
    UnRegisterGlobalComponent(this);
    // Tell those who asked, then free what we own (each removes itself from our list).
    auto Notifies = std::move(FFreeNotifies);
    // The list was moved out beforehand, so a handler that calls RemoveFreeNotification does not
    // change the vector being walked. Each listener's own list loses this component before the
    // call, so the listener will not notify it later when its own turn comes.
    for (TComponent* C : Notifies) {
        auto& L = C->FFreeNotifies;
        L.erase(std::remove(L.begin(), L.end(), this), L.end());
        C->Notification(this, opRemove);
    }
    DestroyComponents();
    if (FOwner) FOwner->RemoveComponent(this);
}

void TComponent::DestroyComponents() {
    // Each removes itself from the list; freeing a control may free others (its children).
    while (!FComponents.empty())
        delete FComponents.back();
}

namespace {
// The component whose next name the reader has already checked against its owner's names, so
// SetName need not look it up a second time.
const TComponent* GNameVetted = nullptr;
} // namespace

// Renames the component and keeps the owner's name index in step. A non-empty name must be an
// identifier and unused within the owner, otherwise the call throws and changes nothing. An empty
// name passes and leaves the component out of the index.
void TComponent::SetName(const QString& NewName) {
    if (NewName == FName) return;
    // The mark serves one call only and is cleared at once, so the next rename is checked in full.
    if (GNameVetted == this) {
        GNameVetted = nullptr;
    } else if (!NewName.isEmpty() && !IsValidIdent(NewName))
        throw std::invalid_argument(
            QStringLiteral("\"%1\" is not a valid component name").arg(NewName).toStdString());
    else if (!NewName.isEmpty() && FOwner) {
        TComponent* Other = FOwner->FindComponent(NewName);
        // Finding the component itself is fine: that is how "button1" can become "Button1".
        if (Other && Other != this)
            throw std::invalid_argument(
                QStringLiteral("A component named %1 already exists").arg(NewName).toStdString());
    }
    // The old key has to go before FName changes, because it can no longer be formed afterwards. A
    // key left behind would lead lookups of the old name to this component.
    if (FOwner && !FName.isEmpty()) FOwner->FNameIndex.remove(TNameKey{FName});
    FName = NewName;
    if (FOwner && !FName.isEmpty()) FOwner->FNameIndex.insert(TNameKey{FName}, this);
}

int TComponent::ComponentIndex() const {
    if (!FOwner) return -1;
    auto& L = FOwner->FComponents;
    auto It = std::find(L.begin(), L.end(), this);
    return It == L.end() ? -1 : int(It - L.begin());
}

TComponent* TComponent::FindComponent(QStringView Name) const {
    if (Name.isEmpty()) return nullptr;
    // A key over the caller's characters: a lookup allocates nothing.
    return FNameIndex.value(TNameKey{QString::fromRawData(Name.data(), Name.size())}, nullptr);
}

// A component has at most one owner, so it leaves the former one first. When the call comes from
// the TComponent constructor, the derived part of Component does not exist yet; a Notification
// override must not use it at opInsert.
void TComponent::InsertComponent(TComponent* Component) {
    if (Component->FOwner) Component->FOwner->RemoveComponent(Component);
    FComponents.push_back(Component);
    Component->FOwner = this;
    if (FNameIndex.size() >= FNameIndex.capacity()) FNameIndex.reserve(FNameIndex.size() * 2 + 16);
    if (!Component->FName.isEmpty()) FNameIndex.insert(TNameKey{Component->FName}, Component);
    Notification(Component, opInsert);
}

void TComponent::RemoveComponent(TComponent* Component) {
    // Components usually go last first, so the search starts at the end.
    auto It = std::find(FComponents.rbegin(), FComponents.rend(), Component);
    if (It == FComponents.rend()) return;
    // A reverse iterator's base() points one element further on, so it is advanced by one to hit
    // the element that was found.
    FComponents.erase(std::next(It).base());
    // The index entry is removed while the name and the owner still belong together; after that
    // the component can be given to another owner or freed.
    if (!Component->FName.isEmpty()) FNameIndex.remove(TNameKey{Component->FName});
    Component->FOwner = nullptr;
    Notification(Component, opRemove);
    // While the owner goes, references among its components are dropped by free notifications.
    if (FDestroying) return;
    // Siblings are told as well, so each can drop a pointer it holds to the component. The loop
    // walks the live list, so a handler must not add or remove components of this owner.
    for (TComponent* C : FComponents)
        C->Notification(Component, opRemove);
}

void TComponent::Loaded() {
    FLoading = false;
}

void TComponent::SetParentComponent(TComponent* Parent) {
    (void)Parent;
}

void TComponent::SetChildOrder(TComponent* Child, int Order) {
    (void)Child;
    (void)Order;
}

void TComponent::Notification(TComponent* Component, TOperation Operation) {
    (void)Component;
    (void)Operation;
}

// Asks to be told through Notification with opRemove when Component is destroyed. Repeated calls
// add no second entry; null and the component itself are ignored.
void TComponent::FreeNotification(TComponent* Component) {
    if (!Component || Component == this) return;
    auto Add = [](std::vector<TComponent*>& L, TComponent* C) {
        if (std::find(L.begin(), L.end(), C) == L.end()) L.push_back(C);
    };
    // Both sides know, so that whichever goes first tells the other.
    Add(Component->FFreeNotifies, this);
    Add(FFreeNotifies, Component);
}

// Takes the link out of both lists, so it ends the notice in both directions, also when the other
// side was the one that asked for it.
void TComponent::RemoveFreeNotification(TComponent* Component) {
    if (!Component) return;
    auto& L = Component->FFreeNotifies;
    L.erase(std::remove(L.begin(), L.end(), this), L.end());
    FFreeNotifies.erase(std::remove(FFreeNotifies.begin(), FFreeNotifies.end(), Component),
                        FFreeNotifies.end());
}

// Looks only among the methods entered in FMethods. The reader resolves events against the root as
// it meets them, so the root's methods must be in place before reading starts.
const TMethod* TComponent::MethodAddress(QStringView Name) const {
    for (const TMethod& M : FMethods)
        if (M.Name.compare(Name, Qt::CaseInsensitive) == 0) return &M;
    return nullptr;
}

const TClassInfo* TComponent::FindFieldClass(QStringView ClassName) const {
    for (const TClassInfo* C : FFieldClasses)
        if (C->ClassName.compare(ClassName, Qt::CaseInsensitive) == 0) return C;
    return nullptr;
}

namespace {
// The parent of the component that the reader is creating right now, so that a constructor can ask
// for it before SetParentComponent is called. It is null outside such a creation.
TComponent* GCreationParent = nullptr;
}

TComponent* ReaderCreationParent() {
    return GCreationParent;
}

namespace {
int GReadDepth = 0;
std::vector<std::function<void()>>& AfterReadWork() {
    static std::vector<std::function<void()>> L;
    return L;
}
// Counts a root read for its whole length and runs the queued work when the outermost ends.
struct TReadScope {
    TReadScope() { ++GReadDepth; }
    // Runs on success and on failure alike, since it is a destructor. Queued work must therefore
    // cope with a read that broke off, and must not throw: an exception leaving a destructor ends
    // the program.
    ~TReadScope() {
        if (--GReadDepth > 0) return;
        // The queue is emptied before any of it runs. Work that starts another root read then
        // fills and runs a queue of its own instead of changing the one being walked here.
        auto Work = std::move(AfterReadWork());
        AfterReadWork().clear();
        for (auto& W : Work)
            W();
    }
    TReadScope(const TReadScope&) = delete;
    TReadScope& operator=(const TReadScope&) = delete;
};
} // namespace

// Runs Work at once when no root is being read, otherwise after the outermost read. What Work
// captures must live until then.
void AfterRead(std::function<void()> Work) {
    if (GReadDepth == 0)
        Work();
    else
        AfterReadWork().push_back(std::move(Work));
}

// Accepts ASCII letters, digits and the underscore, with no digit in front: "_1" passes, "1a" does
// not. Dots are refused, which lets a reference such as Window.Component be split at its first
// dot.
bool IsValidIdent(QStringView Name) {
    if (Name.isEmpty()) return false;
    for (qsizetype I = 0; I < Name.size(); ++I) {
        const char16_t C = Name[I].unicode();
        const bool Alpha = (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_';
        const bool Digit = C >= '0' && C <= '9';
        if (!(Alpha || (I > 0 && Digit))) return false;
    }
    return true;
}

const TClassInfo& TStrings::StaticClassInfo() {
    static const TClassInfo Info("TStrings", &TPersistent::StaticClassInfo(),
                                 CreateInstance<TStrings>, {},
                                 {
                                     Prop::Stored("Strings", &TStrings::ReadStrings),
                                 });
    return Info;
}

// While an update is open, a change is only remembered; EndUpdate then makes one OnChange out of
// any number of them.
void TStrings::Changed() {
    if (FUpdateCount > 0)
        FChangedInUpdate = true;
    else if (OnChange)
        OnChange();
}

void TStrings::EndUpdate() {
    // An unmatched call is ignored, an inner one only lowers the count, and the last one announces
    // a change only if there was one. With a count of 2 the first call leaves 1 and stays silent.
    if (FUpdateCount == 0 || --FUpdateCount > 0 || !FChangedInUpdate) return;
    FChangedInUpdate = false;
    if (OnChange) OnChange();
}

void TStrings::SetStrings(const QStringList& Strings) {
    FStrings = Strings;
    Changed();
}

void TStrings::Add(const QString& S) {
    FStrings.append(S);
    Changed();
}

void TStrings::Clear() {
    if (FStrings.isEmpty()) return;
    FStrings.clear();
    Changed();
}

// Copies the text only; the update count and OnChange stay those of the target. Any source that is
// not a TStrings is passed to the base, which throws.
void TStrings::Assign(const TPersistent& Source) {
    if (auto* S = dynamic_cast<const TStrings*>(&Source)) {
        SetStrings(S->FStrings);
        return;
    }
    TPersistent::Assign(Source);
}

void TStrings::ReadStrings(TReader& Reader) {
    // The lines are gathered aside and handed over at the end. A stream that fails halfway leaves
    // the old strings as they were, and a good one causes a single change instead of one for each
    // line.
    QStringList L;
    Reader.ReadListBegin();
    while (!Reader.EndOfList())
        L.append(Reader.ReadString());
    Reader.ReadListEnd();
    SetStrings(L);
}

const TClassInfo& TCollectionItem::StaticClassInfo() {
    static const TClassInfo Info("TCollectionItem", &TPersistent::StaticClassInfo(),
                                 CreateInstance<TCollectionItem>, {});
    return Info;
}

// Searches the collection, so the cost grows with its length. An item that belongs to no
// collection gives -1.
int TCollectionItem::Index() const {
    if (!FCollection) return -1;
    for (int I = 0; I < FCollection->Count(); ++I)
        if (FCollection->Items(I) == this) return I;
    return -1;
}

const TClassInfo& TCollection::StaticClassInfo() {
    // There is no Create function here, because a collection cannot be made without its item
    // class.
    static const TClassInfo Info("TCollection", &TPersistent::StaticClassInfo(), nullptr, {});
    return Info;
}

TCollection::TCollection(const TClassInfo& ItemClass) : FItemClass(&ItemClass) {}

TCollection::~TCollection() {
    for (TCollectionItem* I : FItems)
        delete I;
}

// Makes an item from the item class's description, so a collection of a derived item type fills
// itself with the right objects. The collection owns the item. The item is linked and listed
// before Changed, so a handler already sees it in place.
TCollectionItem* TCollection::Add() {
    auto* Item =
        FItemClass->Create ? dynamic_cast<TCollectionItem*>(FItemClass->Create(nullptr)) : nullptr;
    if (!Item) throw EReadError(QStringLiteral("Cannot create a %1").arg(FItemClass->ClassName));
    Item->FCollection = this;
    FItems.push_back(Item);
    Changed();
    return Item;
}

void TCollection::Clear() {
    // An empty collection returns early, so clearing twice announces one change.
    if (FItems.empty()) return;
    for (TCollectionItem* I : FItems)
        delete I;
    FItems.clear();
    Changed();
}

void TCollection::Changed() {
    if (OnChange) OnChange();
}

namespace {

struct TRegistry {
    std::vector<const TClassInfo*> Classes;
    QHash<TNameKey, const TClassInfo*> ByName;
};

TRegistry& Registry() {
    static TRegistry R;
    return R;
}

std::vector<TComponent*>& GlobalComponents() {
    static std::vector<TComponent*> L;
    return L;
}

// References of the form Window.Component whose window did not exist yet.
struct TGlobalFixup {
    TComponent* Holder;
    TPersistent* Object;
    const TPropInfo* Prop;
    QString Window, Component;
};

std::vector<TGlobalFixup>& GlobalFixups() {
    static std::vector<TGlobalFixup> L;
    return L;
}

// Called by the TComponent destructor; without it a window registered later would have a property
// set on freed memory.
void RemoveGlobalFixupsOf(TComponent* Component) {
    auto& L = GlobalFixups();
    L.erase(std::remove_if(L.begin(), L.end(),
                           [&](const TGlobalFixup& F) { return F.Holder == Component; }),
            L.end());
}

// An empty RefClass accepts any component. Otherwise the class is matched by name along the whole
// chain of ancestors, so a derived class fits too.
bool RefClassFits(const TPropInfo& Prop, const TComponent& C) {
    return Prop.RefClass.isEmpty() || C.InheritsFrom(Prop.RefClass);
}

void ResolveGlobalFixups() {
    auto& L = GlobalFixups();
    for (size_t I = 0; I < L.size();) {
        TComponent* Window = FindGlobalComponent(L[I].Window);
        TComponent* Target = Window ? Window->FindComponent(L[I].Component) : nullptr;
        if (!Target) {
            // An entry stays when its window is missing and also when the window has no such
            // component yet; a later call tries it again.
            ++I;
            continue;
        }
        // Copied and erased before the setter runs: the setter is outside code and may change this
        // list, which would leave a reference into it dangling. The index stays put, as the next
        // entry has moved into this place. A target of the wrong class is dropped without an
        // error.
        TGlobalFixup F = L[I];
        L.erase(L.begin() + ptrdiff_t(I));
        if (RefClassFits(*F.Prop, *Target)) F.Prop->SetRef(*F.Object, Target);
    }
}

} // namespace

void RegisterClass(const TClassInfo& Class) {
    auto& R = Registry();
    // Ancestors are registered along with the class, up to TComponent. The loop may stop at the
    // first name already known, since the ancestors of that class were entered with it. Classes
    // that are not components are not entered at all.
    for (const TClassInfo* C = &Class; C && C->IsComponent(); C = C->Parent) {
        const TNameKey Key{C->ClassName};
        if (R.ByName.contains(Key)) break;
        R.ByName.insert(Key, C);
        R.Classes.push_back(C);
    }
}

void RegisterClasses(std::initializer_list<const TClassInfo*> Classes) {
    for (const TClassInfo* C : Classes)
        RegisterClass(*C);
}

const TClassInfo* FindClass(QStringView ClassName) {
    // The key borrows the caller's characters instead of copying them. It is used for this one
    // lookup only, so the characters need not outlive the call.
    return Registry().ByName.value(
        TNameKey{QString::fromRawData(ClassName.data(), ClassName.size())}, nullptr);
}

std::vector<const TClassInfo*> RegisteredClasses() {
    return Registry().Classes;
}

void UnRegisterAllClasses() {
    Registry().Classes.clear();
    Registry().ByName.clear();
}

void RegisterGlobalComponent(TComponent* Component) {
    auto& L = GlobalComponents();
    if (std::find(L.begin(), L.end(), Component) == L.end()) L.push_back(Component);
    // References may have been waiting for this window, so they are tried at once. Component needs
    // its name by now, as the window is found by it.
    ResolveGlobalFixups();
}

void UnRegisterGlobalComponent(TComponent* Component) {
    auto& L = GlobalComponents();
    L.erase(std::remove(L.begin(), L.end(), Component), L.end());
}

TComponent* FindGlobalComponent(QStringView Name) {
    if (Name.isEmpty()) return nullptr;
    // Global components are kept in the order of registration, and the first match wins when two
    // share a name.
    for (TComponent* C : GlobalComponents())
        if (C->Name().compare(Name, Qt::CaseInsensitive) == 0) return C;
    return nullptr;
}

namespace Prop {

namespace {
// A property without a member behind it: each setter files its value under the property's name in
// the object's kept values. Setters for all kinds are filled in, and the reader picks the one that
// fits Kind.
TPropInfo Kept(const char* Name, TPropKind Kind) {
    TPropInfo P{Name, Kind};
    P.Kept = true;
    const QString Key = QString::fromLatin1(Name);
    P.SetOrd = [Key](TPersistent& O, int64_t V) { O.SetKeptValue(Key, qint64(V)); };
    P.SetFloat = [Key](TPersistent& O, double V) { O.SetKeptValue(Key, V); };
    P.SetText = [Key](TPersistent& O, const QString& V) { O.SetKeptValue(Key, V); };
    P.SetRef = [Key](TPersistent& O, TComponent* C) {
        // The name is kept, not the pointer, so nothing dangles when the component goes. A later
        // rename does not reach the kept name.
        O.SetKeptValue(Key, C ? C->Name() : QString());
    };
    P.SetMethod = [Key](TPersistent& O, const TMethod* M) {
        O.SetKeptValue(Key, M ? M->Name : QString());
    };
    return P;
}
} // namespace

TPropInfo KeepInt(const char* Name, const TIdentMap* Idents) {
    TPropInfo P = Kept(Name, TPropKind::Integer);
    P.Idents = Idents;
    return P;
}
TPropInfo KeepChar(const char* Name) {
    return Kept(Name, TPropKind::Char);
}
TPropInfo KeepEnum(const char* Name, const TEnumInfo& Type) {
    TPropInfo P = Kept(Name, TPropKind::Enumeration);
    P.Enum = &Type;
    return P;
}
TPropInfo KeepBool(const char* Name) {
    TPropInfo P = Kept(Name, TPropKind::Boolean);
    const QString Key = QString::fromLatin1(Name);
    // Replaces the integer setter from Kept, so that the QVariant holds a bool and not a number.
    P.SetOrd = [Key](TPersistent& O, int64_t V) { O.SetKeptValue(Key, V != 0); };
    return P;
}
TPropInfo KeepFloat(const char* Name) {
    return Kept(Name, TPropKind::Float);
}
TPropInfo KeepText(const char* Name) {
    return Kept(Name, TPropKind::Text);
}
TPropInfo KeepSet(const char* Name, const TEnumInfo& Element) {
    TPropInfo P = Kept(Name, TPropKind::Set);
    P.Enum = &Element;
    return P;
}
TPropInfo KeepRef(const char* Name, const char* RefClass) {
    TPropInfo P = Kept(Name, TPropKind::Reference);
    P.RefClass = QString::fromLatin1(RefClass);
    return P;
}
TPropInfo KeepEvent(const char* Name) {
    return Kept(Name, TPropKind::Event);
}
// The sub-object is made when the stream first reaches into it. In "Font.Size" the part Font calls
// GetObject, which creates the kept object, and Size is then looked up in the class of that
// object.
TPropInfo KeepObject(const char* Name, const TClassInfo& Class) {
    TPropInfo P{Name, TPropKind::Object};
    P.Kept = true;
    P.KeptClass = &Class;
    const QString Key = QString::fromLatin1(Name);
    const TClassInfo* C = &Class;
    P.GetObject = [Key, C](TPersistent& O) { return O.KeptObject(Key, *C); };
    return P;
}
TPropInfo KeepAny(const char* Name) {
    TPropInfo P{Name, TPropKind::Stored};
    P.Kept = true;
    // The value must still be consumed, or the reader would take its bytes for the next property
    // name.
    P.ReadStored = [](TPersistent&, TReader& R) { R.SkipValue(); };
    return P;
}
TPropInfo StoredIgnored(const char* Name) {
    TPropInfo P{Name, TPropKind::Stored};
    P.ReadStored = [](TPersistent&, TReader& R) { R.SkipValue(); };
    return P;
}

} // namespace Prop

namespace {

constexpr int MaxDepth = 64; // nesting of component records and of lists in a value

// A reference whose target may appear later in the stream. PropertyName and Offset are stored with
// it, because by the time it is resolved the reader's own context has moved on to something else.
struct TFixup {
    TComponent* Holder; // the component whose record named the reference
    TPersistent* Object;
    const TPropInfo* Prop;
    QString Name;
    QString PropertyName;
    int64_t Offset;
};

} // namespace

struct TReader::TState {
    std::function<QString(const QByteArray&)> Decode;
    std::vector<TFixup> Fixups;
    std::vector<TComponent*> Read; // every component read, in order, the root first
    // Context of the record being read, for error messages.
    TComponent* Component = nullptr;
    QString ComponentName, ClassName, PropertyName;
    int64_t ItemOffset = 0;
    // Counts open component records and open values together against MaxDepth. A value skipped
    // inside ten nested records starts from their count, not from zero.
    int Depth = 0;
};

// The grammar of records and values; a friend of TReader so that TReader's header stays small.
struct TReaderImpl {
    TReader& R;

    TReader::TState& S() { return *R.FState; }

    // Every byte the grammar takes comes through the stream's bounded reader; a shortfall
    // names the end of the stream.
    [[noreturn]] void EndsEarly() {
        // The error points at the end of the data rather than at the item that was cut short.
        S().ItemOffset = R.FIn.Size();
        R.Error(QStringLiteral("The stream ends early"));
    }
    template <class T> T Take(bool (TByteReader::*Read)(T&)) {
        T Value{};
        if (!(R.FIn.*Read)(Value)) EndsEarly();
        return Value;
    }
    uint8_t Byte() { return Take(&TByteReader::ReadUInt8); }
    uint8_t PeekByte() {
        uint8_t Value = 0;
        if (!R.FIn.PeekUInt8(Value)) EndsEarly();
        return Value;
    }
    int64_t Int(int Width) {
        if (Width == 1) return Take(&TByteReader::ReadInt8);
        if (Width == 2) return Take(&TByteReader::ReadInt16);
        return Take(&TByteReader::ReadInt32);
    }
    uint32_t UInt32() { return Take(&TByteReader::ReadUInt32); }
    void Skip(int64_t Count) {
        if (!R.FIn.Skip(Count)) EndsEarly();
    }
    QByteArray Bytes(int64_t Count) {
        QByteArray B;
        if (!R.FIn.ReadBytes(Count, B)) EndsEarly();
        return B;
    }
    // A view into the stream, for bytes that are decoded at once and not kept.
    const char* View(int64_t Count) {
        const char* Begin = nullptr;
        if (!R.FIn.ReadView(Count, Begin)) EndsEarly();
        return Begin;
    }
    // The result shares the stream's memory and is not ended by a zero byte. It must be decoded or
    // measured at once; keeping it longer than the stream would leave it pointing at freed bytes.
    QByteArray RawBytes(int64_t Count) {
        return QByteArray::fromRawData(View(Count), qsizetype(Count));
    }
    QByteArray ShortText() { return RawBytes(Byte()); }
    // A short name is one length byte and up to 255 Latin-1 characters. The view holds only as
    // long as the stream's data.
    QLatin1StringView ShortNameView() {
        const int Count = Byte();
        return QLatin1StringView(View(Count), Count);
    }
    QString ShortName() {
        const int Count = Byte();
        return QString::fromLatin1(View(Count), Count);
    }

    void ReadComponent(TComponent* Parent);
    void ReadProperties(TPersistent& Object);
    void ReadProperty(TPersistent& Object);
    void ReadPropValue(TPersistent& Object, const TPropInfo& Prop);
    void ReadCollection(TCollection& Collection);
    void ResolveFixups();
    void Forget(TComponent* Freed);
    [[noreturn]] void Rethrow(const std::exception& E);
};

TReader::TReader(const QByteArray& Data, int64_t Position,
                 std::function<QString(const QByteArray&)> Decode)
    : FState(std::make_unique<TState>()), FIn(Data, Position) {
    FState->Decode = std::move(Decode);
}

TReader::~TReader() = default;

// Texts go through the caller's decoder if there is one, otherwise through windows-1252, and
// through Latin-1 where that decoder is not available.
QString TReader::DecodeText(const QByteArray& Bytes) const {
    if (FState->Decode) return FState->Decode(Bytes);
    QStringDecoder D("windows-1252");
    return D.isValid() ? QString(D(Bytes)) : QString::fromLatin1(Bytes);
}

void TReader::Error(const QString& Reason) const {
    const TState& S = *FState;
    throw EReadError(Reason, S.ComponentName, S.ClassName, S.PropertyName, S.ItemOffset);
}

// Looks at the type byte without taking it, so a caller can choose a reader first. Codes above
// vaCollection are refused here, which lets the callers switch over known types.
TValueType TReader::NextValue() const {
    uint8_t Code = 0;
    if (!FIn.PeekUInt8(Code)) {
        FState->ItemOffset = FIn.Size();
        Error(QStringLiteral("The stream ends early"));
    }
    if (Code > vaCollection) {
        FState->ItemOffset = FIn.Position();
        Error(QStringLiteral("Unknown value type %1").arg(int(Code)));
    }
    return TValueType(Code);
}

TValueType TReader::ReadValue() {
    TValueType T = NextValue();
    // The skip cannot fall short, because NextValue has just seen this byte.
    FIn.Skip(1);
    return T;
}

void TReader::ReadListBegin() {
    if (ReadValue() != vaList) Error(QStringLiteral("A list was expected"));
}

void TReader::ReadListEnd() {
    if (ReadValue() != vaNull) Error(QStringLiteral("The end of a list was expected"));
}

int TReader::ReadInteger() {
    TReaderImpl I{*this};
    switch (ReadValue()) {
    case vaInt8:
        return int(I.Int(1));
    case vaInt16:
        return int(I.Int(2));
    case vaInt32:
        return int(I.Int(4));
    default:
        Error(QStringLiteral("An integer was expected"));
    }
}

bool TReader::ReadBoolean() {
    switch (ReadValue()) {
    case vaFalse:
        return false;
    case vaTrue:
        return true;
    default:
        Error(QStringLiteral("A boolean was expected"));
    }
}

double TReader::ReadFloat() {
    TReaderImpl I{*this};
    TValueType T = NextValue();
    // A whole number may be stored in an integer form, so these are accepted too. The type was
    // only peeked at, because ReadInteger takes it itself.
    if (T == vaInt8 || T == vaInt16 || T == vaInt32) return ReadInteger();
    if (ReadValue() != vaExtended) Error(QStringLiteral("A number was expected"));
    const char* B = I.View(10);
    // The last two bytes hold the sign and the exponent. Masking the sign leaves 15 bits, and all
    // ones mean infinity or not-a-number. The second test below catches finite values that are too
    // large for a double.
    if ((LittleUInt16(B + 8) & 0x7FFF) == 0x7FFF) Error(QStringLiteral("The number is not finite"));
    const double V = ExtendedToDouble(B);
    if (!std::isfinite(V)) Error(QStringLiteral("The number is out of range"));
    return V;
}

QString TReader::ReadString() {
    TReaderImpl I{*this};
    switch (ReadValue()) {
    case vaString:
        return DecodeText(I.ShortText());
    case vaLString:
        return DecodeText(I.RawBytes(I.UInt32()));
    default:
        Error(QStringLiteral("A string was expected"));
    }
}

QString TReader::ReadIdent() {
    TReaderImpl I{*this};
    // Some words have type codes of their own and carry no text. They are turned back into words,
    // so the caller need not know which form the stream used.
    switch (ReadValue()) {
    case vaIdent:
        return I.ShortName();
    case vaFalse:
        return QStringLiteral("False");
    case vaTrue:
        return QStringLiteral("True");
    case vaNil:
        return QStringLiteral("nil");
    case vaNull:
        return QStringLiteral("Null");
    default:
        Error(QStringLiteral("An identifier was expected"));
    }
}

QByteArray TReader::ReadBinary() {
    TReaderImpl I{*this};
    if (ReadValue() != vaBinary) Error(QStringLiteral("Binary data was expected"));
    return I.Bytes(I.UInt32());
}

// Moves past one value of any type, nested ones included, without storing it. The lengths must be
// followed exactly, since the next property name begins right after the value. The depth limit
// keeps a deeply nested stream from exhausting the call stack.
void TReader::SkipValue() {
    TReaderImpl I{*this};
    if (++FState->Depth > MaxDepth) Error(QStringLiteral("Values are nested too deeply"));
    switch (ReadValue()) {
    case vaNull:
    case vaFalse:
    case vaTrue:
    case vaNil:
        break;
    case vaList:
        while (!EndOfList())
            SkipValue();
        ReadListEnd();
        break;
    case vaInt8:
        I.Skip(1);
        break;
    case vaInt16:
        I.Skip(2);
        break;
    case vaInt32:
        I.Skip(4);
        break;
    case vaExtended:
        I.Skip(10);
        break;
    case vaString:
    case vaIdent:
        I.ShortText();
        break;
    case vaBinary:
    case vaLString:
        I.Skip(I.UInt32());
        break;
    case vaSet:
        // A set is a row of short names ended by an empty one, so the text itself marks the end.
        while (!I.ShortText().isEmpty()) {
        }
        break;
    case vaCollection:
        while (!EndOfList()) {
            TValueType T = NextValue();
            // An item may begin with an integer, which is read and dropped. Then comes a list of
            // name and value pairs closed by a zero byte.
            if (T == vaInt8 || T == vaInt16 || T == vaInt32) ReadInteger();
            ReadListBegin();
            while (I.PeekByte() != 0) {
                I.ShortText();
                SkipValue();
            }
            I.Byte();
        }
        ReadListEnd();
        break;
    }
    --FState->Depth;
}

void TReader::ReadRootComponent(TComponent& Root) {
    // Declared first so that it ends last: work queued with AfterRead runs after everything below,
    // including the Loaded calls.
    const TReadScope Scope;
    TReaderImpl I{*this};
    TState& S = *FState;
    FRoot = &Root;
    S.Component = &Root;
    S.ItemOffset = FIn.Position();
    S.ClassName = Root.ClassName();
    S.ComponentName = Root.Name();

    // Prefix and class name of the root are read and not used: the root is the window itself.
    if (I.PeekByte() >= 0xF0) {
        const uint8_t Flags = I.Byte() & 0x0F;
        if (Flags & 2) ReadInteger();
    }
    I.ShortText();
    const QString RootName = I.ShortName();
    // Steps back to the length byte of the name: a 5-character name that ends before position 20
    // gives 14.
    S.ItemOffset = FIn.Position() - RootName.size() - 1;
    if (!RootName.isEmpty() && !IsValidIdent(RootName))
        Error(QStringLiteral("\"%1\" is not a valid component name").arg(RootName));
    QString Unique = RootName;
    // A name already taken by a global component gets a number: Main becomes Main_1, then Main_2.
    // An unnamed root stays unnamed, as the loop does not start for an empty name.
    for (int N = 1; !Unique.isEmpty() && FindGlobalComponent(Unique); ++N)
        Unique = QStringLiteral("%1_%2").arg(RootName).arg(N);
    try {
        Root.SetName(Unique);
    } catch (const std::exception& E) {
        I.Rethrow(E);
    }
    S.ComponentName = Root.Name();

    Root.SetLoading(true);
    S.Read.push_back(&Root);
    bool Completed = false;
    Root.BeginRootRead();
    try {
        I.ReadProperties(Root);
        S.Component = &Root;
        S.ComponentName = Root.Name();
        S.ClassName = Root.ClassName();
        S.PropertyName.clear();
        if (++S.Depth > MaxDepth) Error(QStringLiteral("Components are nested too deeply"));
        while (I.PeekByte() != 0)
            I.ReadComponent(&Root);
        I.Byte();
        --S.Depth;
        // References can be resolved only now, when every component has been made and named.
        I.ResolveFixups();
        // Set before EndRootRead(true), so that a throw from that call is not followed by a second
        // EndRootRead. BeginRootRead is thus matched by one call, whichever way the read ends.
        Completed = true;
        Root.EndRootRead(true);
    } catch (...) {
        // The components stay with the root, so their loading flags must be cleared, or they would
        // behave as if a read were still going on.
        for (TComponent* C : S.Read)
            C->SetLoading(false);
        if (!Completed) Root.EndRootRead(false);
        throw;
    }
    ResolveGlobalFixups();
    // The window first, then the components in the order they were read.
    const std::vector<TComponent*> Read = S.Read;
    // Loaded runs after all properties, children and references are in place, so it may rely on
    // them. One failure ends the round: the remaining components get no Loaded call, only their
    // flags cleared.
    for (TComponent* C : Read) {
        try {
            C->Loaded();
        } catch (const EReadError&) {
            for (TComponent* L : Read)
                L->SetLoading(false);
            throw;
        } catch (const std::exception& E) {
            for (TComponent* L : Read)
                L->SetLoading(false);
            S.Component = C;
            S.ComponentName = C->Name();
            S.ClassName = C->ClassName();
            S.PropertyName.clear();
            I.Rethrow(E);
        }
    }
}

// Turns any exception into an EReadError that says where it happened. One that already carries a
// context passes unchanged, because the inner place is the more exact one.
void TReaderImpl::Rethrow(const std::exception& E) {
    if (auto* RE = dynamic_cast<const EReadError*>(&E)) {
        if (RE->HasContext()) throw *RE;
        R.Error(RE->Reason());
    }
    R.Error(QString::fromLocal8Bit(E.what()));
}

void TReaderImpl::Forget(TComponent* Freed) {
    // Freeing a control frees its child controls too; keep only what the root still owns.
    auto& Read = S().Read;
    TComponent* Root = R.FRoot;
    // C may already be freed, so it is only compared by address and must not be dereferenced.
    auto Alive = [Root](TComponent* C) {
        if (C == Root) return true;
        for (int I = 0; I < Root->ComponentCount(); ++I)
            if (Root->Components(I) == C) return true;
        return false;
    };
    (void)Freed;
    Read.erase(std::remove_if(Read.begin(), Read.end(), [&](TComponent* C) { return !Alive(C); }),
               Read.end());
    auto& F = S().Fixups;
    F.erase(std::remove_if(F.begin(), F.end(), [&](const TFixup& X) { return !Alive(X.Holder); }),
            F.end());
}

// Reads one record: optional flags, class name, component name, properties, then child records up
// to a zero byte. On failure a component created here is freed. The exception then passes through
// the enclosing records, and each frees its own, so a fault deep inside removes the whole branch.
void TReaderImpl::ReadComponent(TComponent* Parent) {
    TReader::TState& St = S();
    TComponent& Root = *R.FRoot;
    const int64_t Start = R.FIn.Position();
    St.ItemOffset = Start;
    St.PropertyName.truncate(0); // keeps the buffer for the next names
    // The old context is cleared first, so an error in the new record's header does not name the
    // component read before it.
    St.Component = nullptr;
    St.ComponentName.clear();
    St.ClassName.clear();

    uint8_t Flags = 0;
    int ChildPos = -1;
    if (PeekByte() >= 0xF0) {
        Flags = Byte() & 0x0F;
        if (Flags & 2) ChildPos = R.ReadInteger();
    }
    const QString ClassName = ShortName();
    St.ClassName = ClassName;
    const QString Name = ShortName();
    St.ComponentName = Name;

    // Classes declared by the root take precedence over the registry, so a window can use its own
    // class under a registered name.
    const TClassInfo* Class = Root.FindFieldClass(ClassName);
    if (!Class) Class = FindClass(ClassName);
    if (!Class || !Class->IsComponent() || !Class->Create)
        R.Error(QStringLiteral("Class %1 not found").arg(ClassName));

    TComponent* Comp = nullptr;
    bool Created = false;
    // Bit 1 means that the component already exists in the root and only receives further values;
    // bit 2 announces a child position. A flag byte of 0xF3 has both. An existing component is
    // neither created nor renamed, and it is not freed on failure.
    if (Flags & 1) {
        Comp = Root.FindComponent(Name);
        if (!Comp)
            R.Error(QStringLiteral("A component named %1 to inherit does not exist").arg(Name));
    } else {
        if (!Name.isEmpty() && !IsValidIdent(Name))
            R.Error(QStringLiteral("\"%1\" is not a valid component name").arg(Name));
        if (Root.FindComponent(Name))
            R.Error(QStringLiteral("A component named %1 already exists").arg(Name));
        // Saved and restored instead of reset to null, because a constructor may read a template
        // of its own and change the value meanwhile.
        TComponent* const SavedParent = GCreationParent;
        GCreationParent = Parent;
        try {
            Comp = static_cast<TComponent*>(Class->Create(&Root));
        } catch (const std::exception& E) {
            GCreationParent = SavedParent;
            Rethrow(E);
        }
        GCreationParent = SavedParent;
        Created = true;
    }

    try {
        if (Created) {
            // The loading flag comes first, so the setters that follow already see it. Parent and
            // name are set before the properties, which may depend on them.
            Comp->SetLoading(true);
            Comp->SetParentComponent(Parent);
            // Checked above against the root, its owner; a component made with another owner
            // is checked again.
            struct TVetted {
                explicit TVetted(const TComponent* C) { GNameVetted = C; }
                ~TVetted() { GNameVetted = nullptr; }
            } Vetted(Comp->Owner() == &Root ? Comp : nullptr);
            Comp->SetName(Name);
        }
        St.Read.push_back(Comp);
        St.Component = Comp;
        St.ClassName = Comp->ClassName();
        ReadProperties(*Comp);
        St.Component = Comp;
        St.ComponentName = Comp->Name();
        St.ClassName = Comp->ClassName();
        St.PropertyName.truncate(0);
        St.ItemOffset = R.FIn.Position();
        if (++St.Depth > MaxDepth) R.Error(QStringLiteral("Components are nested too deeply"));
        while (PeekByte() != 0)
            ReadComponent(Comp);
        Byte();
        --St.Depth;
        // The order is applied once the child is complete. It is known only when the record
        // carried a position, since ChildPos is -1 otherwise.
        if (ChildPos >= 0 && Parent) Parent->SetChildOrder(Comp, ChildPos);
    } catch (const std::exception& E) {
        if (Created) {
            auto& Read = St.Read;
            Read.erase(std::remove(Read.begin(), Read.end(), Comp), Read.end());
            delete Comp;
            // Comp serves only as a former address here. The call clears the lists of other
            // components that were freed along with it, so the cleanup in ReadRootComponent does
            // not touch them.
            Forget(Comp);
        }
        if (auto* RE = dynamic_cast<const EReadError*>(&E); RE && RE->HasContext()) throw;
        // The context is restored from the local name and class, because Comp may be gone and
        // nested records have overwritten it.
        St.ComponentName = Name;
        St.ClassName = Class->ClassName;
        Rethrow(E);
    }
}

void TReaderImpl::ReadProperties(TPersistent& Object) {
    while (PeekByte() != 0)
        ReadProperty(Object);
    Byte();
}

// Reads one name and its value. For "Font.Size" the loop fetches the object behind Font, and Size
// is then looked up in that object's class. Published properties come first, then stored ones; a
// class with AcceptsAnyProperty has unknown values skipped, any other raises an error.
void TReaderImpl::ReadProperty(TPersistent& Object) {
    TReader::TState& St = S();
    const int64_t NameStart = R.FIn.Position();
    St.ItemOffset = NameStart;
    // The name stays a view into the stream; the copy for messages reuses its buffer.
    const QLatin1StringView Path = ShortNameView();
    St.PropertyName = Path;
    auto Missing = [&]() {
        St.ItemOffset = NameStart;
        R.Error(QStringLiteral("Property %1 does not exist").arg(Path));
    };
    // An empty part anywhere is refused before any sub-object is reached.
    const char* Begin = Path.data();
    const char* End = Begin + Path.size();
    if (Path.isEmpty() || Begin[0] == '.' || End[-1] == '.') Missing();
    for (const char* C = Begin; C + 1 < End; ++C)
        if (C[0] == '.' && C[1] == '.') Missing();
    TPersistent* Target = &Object;
    const char* From = Begin;
    for (const char* Dot;
         (Dot = static_cast<const char*>(std::memchr(From, '.', size_t(End - From)))) != nullptr;
         From = Dot + 1) {
        const TPropInfo* P = Target->ClassInfo().FindPublished(QLatin1StringView(From, Dot - From));
        if (!P || (P->Kind != TPropKind::Object && P->Kind != TPropKind::Collection) ||
            !P->GetObject)
            Missing();
        TPersistent* Next = P->GetObject(*Target);
        if (!Next) Missing();
        Target = Next;
    }
    const QLatin1StringView Last(From, End - From);
    const TClassInfo& Class = Target->ClassInfo();
    const TPropInfo* P = Class.FindPublished(Last);
    const TPropInfo* SP = P ? nullptr : Class.FindStored(Last);
    if (!P && !SP && !Class.AcceptsAnyProperty) Missing();
    // From here on errors point at the value; until now they pointed at the name.
    St.ItemOffset = R.FIn.Position();
    try {
        if (P)
            ReadPropValue(*Target, *P);
        else if (SP && SP->ReadStored)
            SP->ReadStored(*Target, R);
        else if (SP)
            ReadPropValue(*Target, *SP);
        else
            R.SkipValue();
    } catch (const EReadError& E) {
        if (E.HasContext()) throw;
        Rethrow(E);
    } catch (const std::exception& E) {
        Rethrow(E);
    }
}

// Checks the type of the value against the kind of the property and passes it to the matching
// setter. The type byte is only peeked at here, so each branch takes it itself or leaves it to the
// reader it calls.
void TReaderImpl::ReadPropValue(TPersistent& Object, const TPropInfo& Prop) {
    TReader::TState& St = S();
    if (Prop.ReadOnly) R.Error(QStringLiteral("Property %1 is read-only").arg(Prop.Name));
    const TValueType T = R.NextValue();
    auto Wrong = [&]() { R.Error(QStringLiteral("Invalid property value")); };
    auto IsInt = [](TValueType V) { return V == vaInt8 || V == vaInt16 || V == vaInt32; };
    switch (Prop.Kind) {
    case TPropKind::Integer: {
        if (IsInt(T)) {
            Prop.SetOrd(Object, R.ReadInteger());
        } else if (T == vaIdent) {
            R.ReadValue();
            const QLatin1StringView Ident = ShortNameView();
            int V = 0;
            if (!Prop.Idents || !Prop.Idents->IdentToInt(Ident, V))
                R.Error(QStringLiteral("Invalid property value %1").arg(Ident));
            Prop.SetOrd(Object, V);
        } else {
            Wrong();
        }
        break;
    }
    case TPropKind::Char: {
        if (T != vaString) Wrong();
        R.ReadValue();
        const QByteArray B = ShortText();
        // The length is checked before decoding, so exactly one byte of the code page is accepted.
        // The setter receives the Unicode value of that character, which can exceed 255.
        if (B.size() != 1) Wrong();
        const QString C = R.DecodeText(B);
        Prop.SetOrd(Object, C.isEmpty() ? 0 : C[0].unicode());
        break;
    }
    case TPropKind::Enumeration:
    case TPropKind::Boolean: {
        // False and True are accepted for enumerations as well, since they have type codes of
        // their own; the names are then looked up like any other.
        if (T != vaIdent && T != vaFalse && T != vaTrue) Wrong();
        // The identifier stays a view into the stream, as ReadIdent would name it.
        QLatin1StringView Ident;
        switch (R.ReadValue()) {
        case vaFalse:
            Ident = QLatin1StringView("False");
            break;
        case vaTrue:
            Ident = QLatin1StringView("True");
            break;
        default:
            Ident = ShortNameView();
            break;
        }
        int V = -1;
        if (Prop.Kind == TPropKind::Boolean) {
            if (Ident.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) V = 0;
            if (Ident.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) V = 1;
        } else if (Prop.Enum) {
            V = Prop.Enum->Ordinal(Ident);
        }
        if (V < 0) R.Error(QStringLiteral("Invalid property value %1").arg(Ident));
        Prop.SetOrd(Object, V);
        break;
    }
    case TPropKind::Float:
        if (!IsInt(T) && T != vaExtended) Wrong();
        Prop.SetFloat(Object, R.ReadFloat());
        break;
    case TPropKind::Text:
        if (T != vaString && T != vaLString) Wrong();
        Prop.SetText(Object, R.ReadString());
        break;
    case TPropKind::Set: {
        if (T != vaSet) Wrong();
        R.ReadValue();
        TSetValue V = 0;
        for (;;) {
            const QString Element = ShortName();
            if (Element.isEmpty()) break;
            const int O = Prop.Enum ? Prop.Enum->Ordinal(Element) : -1;
            // Each element is one bit, and ordinals above 31 are refused. Elements with ordinals 0
            // and 2 give 1 | 4 = 5; an element named twice changes nothing.
            if (O < 0 || O >= 32)
                R.Error(QStringLiteral("%1 is not an element of the set").arg(Element));
            V |= TSetValue(1) << O;
        }
        Prop.SetOrd(Object, V);
        break;
    }
    case TPropKind::Object:
    case TPropKind::Collection: {
        if (T == vaNil) {
            R.ReadValue();
            // The object belongs to its owner and is not removed, so nil empties it instead.
            if (TPersistent* Sub = Prop.GetObject(Object)) Sub->Clear();
        } else if (T == vaCollection && Prop.Kind == TPropKind::Collection) {
            auto* C = dynamic_cast<TCollection*>(Prop.GetObject(Object));
            if (!C) Wrong();
            ReadCollection(*C);
        } else {
            Wrong();
        }
        break;
    }
    case TPropKind::Reference:
        if (T == vaNil) {
            R.ReadValue();
            Prop.SetRef(Object, nullptr);
        } else if (T == vaIdent) {
            const int64_t At = R.FIn.Position();
            R.ReadValue();
            const QString Name = ShortName();
            if (Name.isEmpty()) Wrong();
            // The target may stand further on in the stream, so the setter has to wait for
            // ResolveFixups. Object and Prop are kept as pointers and must live until then.
            St.Fixups.push_back({St.Component, &Object, &Prop, Name, St.PropertyName, At});
        } else {
            Wrong();
        }
        break;
    case TPropKind::Event:
        if (T == vaNil) {
            R.ReadValue();
            Prop.SetMethod(Object, nullptr);
        } else if (T == vaIdent) {
            R.ReadValue();
            const QString Name = ShortName();
            const TMethod* M = R.FRoot->MethodAddress(Name);
            if (!M) R.Error(QStringLiteral("Method %1 not found").arg(Name));
            Prop.SetMethod(Object, M);
        } else {
            Wrong();
        }
        break;
    case TPropKind::Stored:
        Prop.ReadStored(Object, R);
        break;
    }
}

void TReaderImpl::ReadCollection(TCollection& Collection) {
    TReader::TState& St = S();
    R.ReadValue();
    // Existing items are replaced only if the stream brings some; an empty collection in the
    // stream leaves them in place.
    if (!R.EndOfList()) Collection.Clear();
    if (++St.Depth > MaxDepth) R.Error(QStringLiteral("Values are nested too deeply"));
    const QString Owner = St.PropertyName;
    while (!R.EndOfList()) {
        const TValueType T = R.NextValue();
        if (T == vaInt8 || T == vaInt16 || T == vaInt32) R.ReadInteger();
        St.ItemOffset = R.FIn.Position();
        R.ReadListBegin();
        TCollectionItem* Item = Collection.Add();
        while (PeekByte() != 0) {
            ReadProperty(*Item);
            // ReadProperty has put the item's property there. Restoring the name makes an error
            // between items point at the collection again.
            St.PropertyName = Owner;
        }
        Byte();
    }
    R.ReadListEnd();
    --St.Depth;
}

void TReaderImpl::ResolveFixups() {
    TReader::TState& St = S();
    TComponent& Root = *R.FRoot;
    auto Fixups = std::move(St.Fixups);
    St.Fixups.clear();
    for (const TFixup& F : Fixups) {
        // Puts back the context of the record that named the reference, so that an error names
        // that component and not the last one read.
        St.Component = F.Holder;
        St.ComponentName = F.Holder ? F.Holder->Name() : QString();
        St.ClassName = F.Holder ? F.Holder->ClassName() : QString();
        St.PropertyName = F.PropertyName;
        St.ItemOffset = F.Offset;
        TComponent* Target = nullptr;
        const qsizetype Dot = F.Name.indexOf(QLatin1Char('.'));
        if (Dot < 0) {
            Target = Root.FindComponent(F.Name);
            // The root is not among its own components, so its name is tried separately. A
            // component of the same name takes precedence.
            if (!Target && Root.Name().compare(F.Name, Qt::CaseInsensitive) == 0) Target = &Root;
        } else {
            const QString Window = F.Name.left(Dot), Name = F.Name.mid(Dot + 1);
            TComponent* W = Root.Name().compare(Window, Qt::CaseInsensitive) == 0
                                ? &Root
                                : FindGlobalComponent(Window);
            if (W) {
                Target = W->FindComponent(Name);
            } else {
                // That window may come later; the reference is set when it does.
                GlobalFixups().push_back({F.Holder, F.Object, F.Prop, Window, Name});
                continue;
            }
        }
        // A name that matches nothing leaves the reference unset, as the platform does.
        if (!Target) continue;
        // A wrong class stops the read here, while a reference resolved later through the global
        // list is dropped quietly.
        if (!RefClassFits(*F.Prop, *Target))
            R.Error(QStringLiteral("%1 is not a %2").arg(F.Name, F.Prop->RefClass));
        try {
            F.Prop->SetRef(*F.Object, Target);
        } catch (const std::exception& E) {
            Rethrow(E);
        }
    }
}
