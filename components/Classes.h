// The component core: persistent objects, components with owner and name, declarative property
// tables, the class registry, event types and the reader of component streams.
#pragma once

#include "components/Streams.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <any>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

class TObject;
class TPersistent;
class TComponent;
class TReader;
struct TClassInfo;

// The one error a stream read raises. Code below the reader (setters, decoders of stored data)
// throws it with a reason only; the reader adds the component, class, property and offset.
class EReadError : public std::exception {
public:
    explicit EReadError(QString Reason);
    EReadError(QString Reason, QString ComponentName, QString ClassName, QString PropertyName,
               int64_t Offset);

    const QString& Reason() const { return FReason; }
    const QString& ComponentName() const { return FComponentName; }
    const QString& ClassName() const { return FClassName; }
    const QString& PropertyName() const { return FPropertyName; }
    int64_t Offset() const { return FOffset; }
    bool HasContext() const { return FOffset >= 0; }
    QString Message() const;
    const char* what() const noexcept override { return FWhat.c_str(); }

private:
    QString FReason, FComponentName, FClassName, FPropertyName;
    int64_t FOffset = -1;
    std::string FWhat;
};

// The byte reader for stored data decoded during a template read (image lists, node trees,
// graphics): a shortfall is the read's error, with the reason the decoder gives.
class TDataReader {
public:
    TDataReader(const QByteArray& Data, QString ShortReason, int64_t Position = 0)
        : FIn(Data, Position), FShortReason(std::move(ShortReason)) {}
    int64_t Pos() const { return FIn.Position(); }
    int64_t Left() const { return FIn.Left(); }
    void Need(int64_t Count) const {
        if (!FIn.Has(Count)) throw EReadError(FShortReason);
    }
    uint8_t U8() { return Take<uint8_t>(&TByteReader::ReadUInt8); }
    uint16_t U16() { return Take<uint16_t>(&TByteReader::ReadUInt16); }
    int16_t I16() { return Take<int16_t>(&TByteReader::ReadInt16); }
    uint32_t U32() { return Take<uint32_t>(&TByteReader::ReadUInt32); }
    int32_t I32() { return Take<int32_t>(&TByteReader::ReadInt32); }
    int64_t I64() { return Take<int64_t>(&TByteReader::ReadInt64); }
    void Skip(int64_t Count) {
        if (!FIn.Skip(Count)) throw EReadError(FShortReason);
    }
    QByteArray Bytes(int64_t Count) {
        QByteArray Out;
        if (!FIn.ReadBytes(Count, Out)) throw EReadError(FShortReason);
        return Out;
    }
    const char* Here() const { return FIn.Here(); }

private:
    template <class T> T Take(bool (TByteReader::*Read)(T&)) {
        T Value{};
        if (!(FIn.*Read)(Value)) throw EReadError(FShortReason);
        return Value;
    }
    TByteReader FIn;
    QString FShortReason;
};

// Sets are bit masks over the element type's ordinals: bit 1 << ordinal.
using TSetValue = uint32_t;
constexpr TSetValue SetOf(std::initializer_list<int> Ordinals) {
    TSetValue V = 0;
    for (int O : Ordinals)
        V |= TSetValue(1) << O;
    return V;
}

enum TShiftStateElement { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = TSetValue;
enum TMouseButton { mbLeft, mbRight, mbMiddle };

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TMouseEvent =
    std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
// Key is a Windows virtual-key code; a handler may change it (0 swallows the key).
using TKeyEvent = std::function<void(TObject* Sender, uint16_t& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(TObject* Sender, QChar& Key)>;

// A handler as the reader binds it: a published method's name and its code, a std::function of
// the event's own type. An event whose type differs from the method's is bound to nothing.
struct TMethod {
    QString Name;
    std::any Code;
};

struct TEnumInfo {
    const char* TypeName;
    std::vector<const char*> Names;      // in declared order: the index is the ordinal
    int Ordinal(QStringView Name) const; // case ignored; -1 when not a member
    int Ordinal(QLatin1StringView Name) const;
    QString Name(int Ordinal) const;
};

// Identifiers an integer property also accepts (colours, character sets, cursors).
struct TIdentMapEntry {
    const char* Name;
    int Value;
};
struct TIdentMap {
    const char* TypeName;
    std::vector<TIdentMapEntry> Entries;
    bool IdentToInt(QStringView Name, int& Value) const; // case ignored
    bool IdentToInt(QLatin1StringView Name, int& Value) const;
    bool IntToIdent(int Value, QString& Name) const;
};

enum class TPropKind {
    Integer,
    Char,
    Enumeration,
    Boolean,
    Float,
    Text,
    Set,
    Object,     // a sub-object (Font, Constraints, Items, ...); its properties are reached by paths
    Collection, // a TCollection sub-object; also takes a collection value
    Reference,  // a component reference, resolved after the whole stream
    Event,
    Stored, // a stored (defined) property that reads its own value from the reader
};

struct TPropInfo {
    TPropInfo(const char* Name, TPropKind Kind, const TEnumInfo* Enum = nullptr)
        : Name(QString::fromLatin1(Name)), Kind(Kind), Enum(Enum) {}

    QString Name;
    TPropKind Kind = TPropKind::Integer;
    const TEnumInfo* Enum = nullptr;   // members of an enumeration, or of a set's element type
    const TIdentMap* Idents = nullptr; // identifiers of an integer property
    QString RefClass;                  // class a reference must inherit from (empty: any)
    bool ReadOnly = false;
    bool Hidden = false; // hides an inherited property this class does not publish
    bool Kept = false;   // read and kept in the object's kept values, no effect of its own
    const TClassInfo* KeptClass = nullptr; // class of a kept sub-object

    std::function<void(TPersistent&, int64_t)> SetOrd; // integer, char, enumeration, boolean, set
    std::function<void(TPersistent&, double)> SetFloat;
    std::function<void(TPersistent&, const QString&)> SetText;
    std::function<TPersistent*(TPersistent&)> GetObject;
    std::function<void(TPersistent&, TComponent*)> SetRef;
    std::function<void(TPersistent&, const TMethod*)> SetMethod;
    std::function<void(TPersistent&, TReader&)> ReadStored;
};

using TCreateFunc = TPersistent* (*)(TComponent* Owner);

// A name that compares and hashes with letter case ignored: component and property names.
struct TNameKey {
    QString Name;
    bool operator==(const TNameKey& Other) const {
        return Name == Other.Name || Name.compare(Other.Name, Qt::CaseInsensitive) == 0;
    }
};
size_t qHash(const TNameKey& Key, size_t Seed = 0) noexcept;

// A class as the registry and the reader know it: its name, its ancestor, how to make one, and
// its published and stored properties. Lookups go along the class chain, letter case ignored.
struct TClassInfo {
    TClassInfo(const char* ClassName, const TClassInfo* Parent, TCreateFunc Create,
               std::vector<TPropInfo> Published, std::vector<TPropInfo> Stored = {});
    TClassInfo(TClassInfo&&) = default;
    TClassInfo(const TClassInfo&) = delete;

    QString ClassName;
    const TClassInfo* Parent;
    TCreateFunc Create;
    std::vector<TPropInfo> Published;
    std::vector<TPropInfo> StoredProps;

    const TPropInfo* FindPublished(QStringView Name) const;
    const TPropInfo* FindStored(QStringView Name) const;
    const TPropInfo* FindPublished(const QString& Name) const {
        return FindPublished(QStringView(Name));
    }
    const TPropInfo* FindStored(const QString& Name) const { return FindStored(QStringView(Name)); }
    // Names straight from a stream's bytes, with nothing allocated on the way.
    const TPropInfo* FindPublished(QLatin1StringView Name) const;
    const TPropInfo* FindStored(QLatin1StringView Name) const;
    bool InheritsFrom(const TClassInfo& Other) const;
    bool InheritsFrom(QStringView OtherName) const;
    bool IsComponent() const;
    // Takes any property name and drops its value (objects whose members are not known).
    bool AcceptsAnyProperty = false;

    // Names with their letter case folded (ASCII lower case, else Qt's case folding in UTF-8),
    // so that a lookup needs no QString; open addressing, at most half full, so a lookup hashes
    // the name once and mostly compares one key.
    class TPropIndex {
    public:
        void Set(std::string Key, const TPropInfo* Prop);
        const TPropInfo* Find(std::string_view Key) const;

    private:
        struct TSlot {
            std::string Key;
            const TPropInfo* Prop = nullptr;
            bool Used = false;
        };
        static size_t Hash(std::string_view Key);
        std::vector<TSlot> FSlots; // the size is a power of two
        size_t FCount = 0;
    };

private:
    // Every property of the class chain by name; a hidden one maps to null.
    TPropIndex FPublishedIndex, FStoredIndex;
};

// Declares the class description of a persistent class; the table itself goes into the .cpp.
#define QBV_PERSISTENT(Class)                                                                      \
public:                                                                                            \
    static const TClassInfo& StaticClassInfo();                                                    \
    const TClassInfo& ClassInfo() const override {                                                 \
        return StaticClassInfo();                                                                  \
    }

template <class T> TPersistent* CreateInstance(TComponent* Owner) {
    if constexpr (std::is_base_of_v<TComponent, T>)
        return new T(Owner);
    else
        return new T();
}

class TObject {
public:
    virtual ~TObject();
    virtual const TClassInfo& ClassInfo() const;
    QString ClassName() const;
    bool InheritsFrom(QStringView ClassName) const { return ClassInfo().InheritsFrom(ClassName); }
};

class TPersistent : public TObject {
    QBV_PERSISTENT(TPersistent)
public:
    TPersistent();
    ~TPersistent() override;
    TPersistent(const TPersistent&) = delete;
    TPersistent& operator=(const TPersistent&) = delete;

    // Copies the values of another object of a compatible class; the default refuses.
    virtual void Assign(const TPersistent& Source);
    // Gives back the values a newly made object has; the value nil gives a sub-object this.
    virtual void Clear() {}

    // Values of kept properties: accepted from a stream, with no effect of their own.
    QVariant KeptValue(QStringView Name) const;
    void SetKeptValue(const QString& Name, const QVariant& Value);
    TPersistent* KeptObject(const QString& Name, const TClassInfo& Class);

private:
    struct TKept;
    std::unique_ptr<TKept> FKept;
};

enum TOperation { opInsert, opRemove };

class TComponent : public TPersistent {
    QBV_PERSISTENT(TComponent)
public:
    explicit TComponent(TComponent* Owner);
    // Frees every owned component, the last first.
    ~TComponent() override;

    TComponent* Owner() const { return FOwner; }
    const QString& Name() const { return FName; }
    // Refuses (std::invalid_argument) a name that is no valid identifier or that another
    // component of the same owner already has, letter case ignored.
    virtual void SetName(const QString& NewName);
    int Tag() const { return FTag; }
    void SetTag(int Value) { FTag = Value; }

    int ComponentCount() const { return int(FComponents.size()); }
    TComponent* Components(int Index) const { return FComponents[size_t(Index)]; }
    int ComponentIndex() const;
    TComponent* FindComponent(QStringView Name) const; // letter case ignored
    void InsertComponent(TComponent* Component);
    void RemoveComponent(TComponent* Component);

    bool IsLoading() const { return FLoading; }
    bool IsDestroying() const { return FDestroying; }
    void SetLoading(bool Value) { FLoading = Value; }
    // The end-of-loading notification; the default ends the loading state.
    virtual void Loaded();

    // The component whose child list a stream writes this one in (a control's parent, a menu
    // item's menu); the reader sets it before the name.
    virtual TComponent* GetParentComponent() const { return nullptr; }
    virtual void SetParentComponent(TComponent* Parent);
    // Moves Child to place Order among this component's children.
    virtual void SetChildOrder(TComponent* Child, int Order);

    // A root being read: BeginRootRead before its properties; EndRootRead after the reference
    // fix-ups (a form applies its scaling there), with Completed false when the read failed.
    virtual void BeginRootRead() {}
    virtual void EndRootRead(bool Completed) { (void)Completed; }

    // Another component's insertion or removal; components drop their references to one that goes.
    virtual void Notification(TComponent* Component, TOperation Operation);
    // Asks to be told (Notification opRemove) when Component is freed.
    void FreeNotification(TComponent* Component);
    void RemoveFreeNotification(TComponent* Component);
    // Frees every owned component now (a form does this before its widgets go).
    void DestroyComponents();

    // Published methods, the handlers an event property may name.
    const TMethod* MethodAddress(QStringView Name) const; // letter case ignored
    // Classes of this root's component fields, looked up before the registry.
    const TClassInfo* FindFieldClass(QStringView ClassName) const;

    // Design position of a non-visual component (stored Left and Top).
    int DesignLeft() const { return FDesignLeft; }
    int DesignTop() const { return FDesignTop; }

protected:
    // Set first thing in a destructor that takes children down, so they skip realigning.
    void MarkDestroying() { FDestroying = true; }
    template <class F> void PublishMethod(const QString& Name, std::type_identity_t<F> Code) {
        FMethods.push_back({Name, std::any(std::move(Code))});
    }
    // A published method with no event shape: its name is accepted, it binds to nothing.
    void PublishName(const QString& Name) { FMethods.push_back({Name, std::any()}); }
    void DeclareFieldClass(const TClassInfo& Class) { FFieldClasses.push_back(&Class); }

private:
    friend class TReader;
    TComponent* FOwner = nullptr;
    QString FName;
    int FTag = 0;
    bool FLoading = false;
    bool FDestroying = false;
    int FDesignLeft = 0, FDesignTop = 0;
    std::vector<TComponent*> FComponents;
    QHash<TNameKey, TComponent*> FNameIndex; // names of the owned components
    std::vector<TComponent*> FFreeNotifies;
    std::vector<TMethod> FMethods;
    std::vector<const TClassInfo*> FFieldClasses;
};

bool IsValidIdent(QStringView Name);

// While the reader creates a component for a record, the component whose child list holds the
// record (null otherwise): lets a control make its widget inside its parent from the start.
TComponent* ReaderCreationParent();
// Runs Work once the reads in progress are done with their whole streams, whether they
// succeeded or not (at once when no read is in progress).
void AfterRead(std::function<void()> Work);

class TStrings : public TPersistent {
    QBV_PERSISTENT(TStrings)
public:
    const QStringList& Strings() const { return FStrings; }
    void SetStrings(const QStringList& Strings);
    int Count() const { return int(FStrings.size()); }
    void Add(const QString& S);
    void Clear() override;
    void Assign(const TPersistent& Source) override;
    // Between these, changes raise no OnChange; the last EndUpdate raises one if any happened.
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();
    std::function<void()> OnChange;

private:
    void Changed();
    void ReadStrings(TReader& Reader);
    QStringList FStrings;
    int FUpdateCount = 0;
    bool FChangedInUpdate = false;
};

class TCollection;

class TCollectionItem : public TPersistent {
    QBV_PERSISTENT(TCollectionItem)
public:
    TCollection* Collection() const { return FCollection; }
    int Index() const;

private:
    friend class TCollection;
    TCollection* FCollection = nullptr;
};

// Items of one class (a status bar's panels); a collection value fills it item by item.
class TCollection : public TPersistent {
    QBV_PERSISTENT(TCollection)
public:
    explicit TCollection(const TClassInfo& ItemClass);
    ~TCollection() override;
    const TClassInfo& ItemClass() const { return *FItemClass; }
    int Count() const { return int(FItems.size()); }
    TCollectionItem* Items(int Index) const { return FItems[size_t(Index)]; }
    TCollectionItem* Add();
    void Clear() override;
    // Called after an item was added, removed or changed.
    std::function<void()> OnChange;
    void Changed();

private:
    const TClassInfo* FItemClass;
    std::vector<TCollectionItem*> FItems;
};

// Registers Class and each of its ancestors up to the first one already registered.
void RegisterClass(const TClassInfo& Class);
void RegisterClasses(std::initializer_list<const TClassInfo*> Classes);
const TClassInfo* FindClass(QStringView ClassName); // letter case ignored; null if unknown
std::vector<const TClassInfo*> RegisteredClasses(); // in registration order
void UnRegisterAllClasses();                        // for tests that build their own class set

// Windows of the application by name (forms add themselves): for the root's unique name and for
// references of the form Window.Component.
void RegisterGlobalComponent(TComponent* Component);
void UnRegisterGlobalComponent(TComponent* Component);
TComponent* FindGlobalComponent(QStringView Name); // letter case ignored

// Reads a component stream (after its "TPF0" signature) into a root component: records,
// property values by kind, references fixed up after the whole stream, scaling and
// end-of-loading notifications. Every failure is an EReadError that names the component, its
// class, the property and the byte offset.
class TReader {
public:
    // Texts of the stream are 8-bit; Decode turns them into Unicode (default: windows-1252).
    TReader(const QByteArray& Data, int64_t Position,
            std::function<QString(const QByteArray&)> Decode = {});
    ~TReader();

    // The whole root record: prefix, class, name, properties, children; then fix-ups, the
    // root's EndRead (form scaling) and Loaded for every component read, the root first.
    void ReadRootComponent(TComponent& Root);

    // Values, for stored properties that read their own data.
    int64_t Position() const { return FIn.Position(); }
    TValueType NextValue() const;
    TValueType ReadValue();
    bool EndOfList() const { return NextValue() == vaNull; }
    void ReadListBegin();
    void ReadListEnd();
    int ReadInteger();
    bool ReadBoolean();
    double ReadFloat();
    QString ReadString(); // string or long string
    QString ReadIdent();  // identifier, false, true, nil (as their names)
    QByteArray ReadBinary();
    void SkipValue();
    QString DecodeText(const QByteArray& Bytes) const;
    [[noreturn]] void Error(const QString& Reason) const;

    TComponent* Root() const { return FRoot; }

private:
    struct TState;
    std::unique_ptr<TState> FState;
    TByteReader FIn; // over the caller's bytes, which outlive the reader
    TComponent* FRoot = nullptr;
    friend struct TReaderImpl;
};

namespace Prop {

template <class M> struct TMemberTraits;
template <class T, class A> struct TMemberTraits<void (T::*)(A)> {
    using Class = T;
    using Arg = std::decay_t<A>;
};
template <class T, class F> struct TMemberTraits<F T::*> {
    using Class = T;
    using Arg = F;
};

// Sets a value through a setter method or straight into a field.
template <class M, class V> void Store(TPersistent& Object, M Member, V&& Value) {
    using Tr = TMemberTraits<M>;
    auto& Obj = static_cast<typename Tr::Class&>(Object);
    if constexpr (std::is_member_function_pointer_v<M>)
        (Obj.*Member)(static_cast<typename Tr::Arg>(Value));
    else
        Obj.*Member = static_cast<typename Tr::Arg>(Value);
}

template <class M> std::function<void(TPersistent&, int64_t)> OrdSetter(M Member) {
    return [Member](TPersistent& O, int64_t V) {
        using A = typename TMemberTraits<M>::Arg;
        if constexpr (std::is_same_v<A, QChar>)
            Store(O, Member, QChar(char16_t(V)));
        else
            Store(O, Member, static_cast<A>(V));
    };
}

template <class M> TPropInfo Int(const char* Name, M Member, const TIdentMap* Idents = nullptr) {
    TPropInfo P{Name, TPropKind::Integer};
    P.Idents = Idents;
    P.SetOrd = OrdSetter(Member);
    return P;
}
template <class M> TPropInfo Char(const char* Name, M Member) {
    TPropInfo P{Name, TPropKind::Char};
    P.SetOrd = OrdSetter(Member);
    return P;
}
template <class M> TPropInfo Enum(const char* Name, const TEnumInfo& Type, M Member) {
    TPropInfo P{Name, TPropKind::Enumeration, &Type};
    P.SetOrd = OrdSetter(Member);
    return P;
}
template <class M> TPropInfo Bool(const char* Name, M Member) {
    TPropInfo P{Name, TPropKind::Boolean};
    P.SetOrd = [Member](TPersistent& O, int64_t V) { Store(O, Member, V != 0); };
    return P;
}
template <class M> TPropInfo Float(const char* Name, M Member) {
    TPropInfo P{Name, TPropKind::Float};
    P.SetFloat = [Member](TPersistent& O, double V) { Store(O, Member, V); };
    return P;
}
template <class M> TPropInfo Text(const char* Name, M Member) {
    TPropInfo P{Name, TPropKind::Text};
    P.SetText = [Member](TPersistent& O, const QString& V) { Store(O, Member, V); };
    return P;
}
template <class M> TPropInfo Set(const char* Name, const TEnumInfo& Element, M Member) {
    TPropInfo P{Name, TPropKind::Set, &Element};
    P.SetOrd = [Member](TPersistent& O, int64_t V) { Store(O, Member, TSetValue(V)); };
    return P;
}
// A sub-object reached through a getter such as `TFont* Font() const`.
template <class G> TPropInfo Object(const char* Name, G Getter) {
    TPropInfo P{Name, TPropKind::Object};
    P.GetObject = [Getter](TPersistent& O) -> TPersistent* {
        using T = typename TMemberTraits<G>::Class;
        return (static_cast<T&>(O).*Getter)();
    };
    return P;
}
template <class G> TPropInfo Collection(const char* Name, G Getter) {
    TPropInfo P = Object(Name, Getter);
    P.Kind = TPropKind::Collection;
    return P;
}
// A component reference; the setter takes a TComponent* of class RefClass (or null).
template <class M> TPropInfo Ref(const char* Name, const char* RefClass, M Member) {
    TPropInfo P{Name, TPropKind::Reference};
    P.RefClass = RefClass;
    P.SetRef = [Member](TPersistent& O, TComponent* C) { Store(O, Member, C); };
    return P;
}
// An event stored in a std::function field such as `TNotifyEvent FOnClick`.
template <class F, class T> TPropInfo Event(const char* Name, F T::*Field) {
    TPropInfo P{Name, TPropKind::Event};
    P.SetMethod = [Field](TPersistent& O, const TMethod* M) {
        auto& Obj = static_cast<T&>(O);
        const F* Code = M ? std::any_cast<F>(&M->Code) : nullptr;
        Obj.*Field = Code ? *Code : F{};
    };
    return P;
}
// A published property whose value the class never takes from a stream.
inline TPropInfo ReadOnly(const char* Name, TPropKind Kind) {
    TPropInfo P{Name, Kind};
    P.ReadOnly = true;
    return P;
}

// Hides an inherited property that this class does not publish.
inline TPropInfo Hide(const char* Name) {
    TPropInfo P{Name, TPropKind::Stored};
    P.Hidden = true;
    return P;
}
// Any value is read and dropped (a later designer's property whose values are not known).
TPropInfo KeepAny(const char* Name);

// Properties that are read, checked by kind and kept (KeptValue), with no effect of their own.
TPropInfo KeepInt(const char* Name, const TIdentMap* Idents = nullptr);
TPropInfo KeepChar(const char* Name);
TPropInfo KeepEnum(const char* Name, const TEnumInfo& Type);
TPropInfo KeepBool(const char* Name);
TPropInfo KeepFloat(const char* Name);
TPropInfo KeepText(const char* Name);
TPropInfo KeepSet(const char* Name, const TEnumInfo& Element);
TPropInfo KeepRef(const char* Name, const char* RefClass = "");
TPropInfo KeepEvent(const char* Name);
TPropInfo KeepObject(const char* Name, const TClassInfo& Class); // made on first use

// Stored properties: `void ReadX(TReader&)` reads its own value; Binary takes a binary value.
template <class M> TPropInfo Stored(const char* Name, M Reader) {
    TPropInfo P{Name, TPropKind::Stored};
    P.ReadStored = [Reader](TPersistent& O, TReader& R) {
        using T = typename TMemberTraits<M>::Class;
        (static_cast<T&>(O).*Reader)(R);
    };
    return P;
}
template <class M> TPropInfo Binary(const char* Name, M Setter) {
    TPropInfo P{Name, TPropKind::Stored};
    P.ReadStored = [Setter](TPersistent& O, TReader& R) {
        using T = typename TMemberTraits<M>::Class;
        (static_cast<T&>(O).*Setter)(R.ReadBinary());
    };
    return P;
}
TPropInfo StoredIgnored(const char* Name); // read any value and drop it (design-time data)

} // namespace Prop
