// The streamed properties of every element class, the defined properties ("ChildItems",
// "ViewBoxSpecified", "InheritedProperties", "PreferredStyleProperties"), and the document's
// binary form.
//
// Each class level has a table of its properties in declaration order; an element writes the
// tables of its class and of all its base classes, base first, and then its defined properties.
// Values travel in their own fields' precision: numbers as singles, lengths as lists of their
// parts, paints and fonts as nested lists of named values.
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/exceptions.h"
#include "platform/rtl.h"
#include "svg/document/vqsvgdocument.h"
#include "svg/document/vqsvgfiler.h"
#include "svg/document/vqsvggradient.h"
#include "svg/document/vqsvgmarker.h"
#include "svg/document/vqsvgmetadata.h"
#include "svg/document/vqsvgpattern.h"
#include "svg/document/vqsvgshapes.h"
#include "svg/document/vqsvgtext.h"
#include "svg/document/vqsvgutils.h"
#include "svg/document/vqsvgxmlutils.h"

namespace {

// Crafted streams must not nest children deeper than the stack allows.
constexpr int kMaxChildDepth = 1000;

// Describes one property in the table for object type O: its stream name, a test deciding whether
// it is written, and the writer and reader of its value. Keeping these together puts the writing
// and reading of one name side by side.
template <class O>
struct TProp {
  const char16_t* Name;
  std::function<bool(O*)> Stored;  // empty: always stored
  // Writes only the value. The name is written first by the caller, either WriteStoredProperties
  // or WriteObject.
  std::function<void(TSVGWriter&, O*)> Write;
  // Called once the caller has read the name and matched it to this entry.
  std::function<void(TSVGReader&, O*)> Read;
};

template <class O>
using TProps = std::vector<TProp<O>>;

// ---- value codecs ------------------------------------------------------------------------------------------

// A fresh element of the same class: a property is stored when it differs from that element's.
// Nested objects have no prototype; they write every property.
TSVGElement* Prototype(TSVGElement* e) {
  // Keeps one prototype per class name, shared by all callers and guarded by the mutex. Each is
  // created on first use with NewInstance(nullptr) and kept in the static map from then on.
  static std::mutex lock;
  static std::map<UString, std::unique_ptr<TSVGElement>> prototypes;
  const std::lock_guard<std::mutex> guard(lock);
  // operator[] inserts an empty pointer for a class name not seen before, and the next line fills
  // it.
  std::unique_ptr<TSVGElement>& p = prototypes[e->ClassName()];
  if (!p) p.reset(e->NewInstance(nullptr));
  return p.get();
}
template <class O>
O* Prototype(O*) {
  return nullptr;
}

// Stored when the value differs from the prototype's (def stands for it where there is none).
template <class C, class O, class G, class V>
std::function<bool(O*)> DiffersFromPrototype(G get, V def) {
  // For Enabled, when a fresh element of the class is enabled, a disabled element is written and
  // an enabled one is not. The def value is compared only where Prototype yields null.
  return [=](O* o) {
    O* p = Prototype(o);
    return p ? get(static_cast<C*>(o)) != get(static_cast<C*>(p)) : get(static_cast<C*>(o)) != def;
  };
}

template <class C, class O, class G, class S>
TProp<O> BoolProp(const char16_t* name, G get, S set, bool def) {
  return {name, DiffersFromPrototype<C, O>(get, def),
          [=](TSVGWriter& w, O* o) { w.WriteBoolean(get(static_cast<C*>(o))); },
          [=](TSVGReader& r, O* o) { set(static_cast<C*>(o), r.ReadBoolean()); }};
}

// An integer or enumeration; a value outside min..max is refused as an invalid property value.
template <class C, class O, class G, class S>
TProp<O> IntProp(const char16_t* name, G get, S set, std::int64_t def, std::int64_t min, std::int64_t max) {
  // The getter may return an enumeration. Widening it to int64 lets the comparison and
  // WriteInteger both work on one type.
  auto value = [=](C* c) { return static_cast<std::int64_t>(get(c)); };
  return {name, DiffersFromPrototype<C, O>(value, def),
          [=](TSVGWriter& w, O* o) { w.WriteInteger(static_cast<std::int64_t>(get(static_cast<C*>(o)))); },
          [=](TSVGReader& r, O* o) {
            const std::int64_t v = r.ReadInteger();
            // Bounds are inclusive. Cursor, for example, accepts INT16_MIN..INT16_MAX, and any
            // other value raises before the setter runs.
            if (v < min || v > max) SVGInvalidPropertyValue();
            set(static_cast<C*>(o), v);
          }};
}

template <class C, class O, class G, class S>
TProp<O> FloatProp(const char16_t* name, G get, S set, float def) {
  return {name, DiffersFromPrototype<C, O>(get, def),
          [=](TSVGWriter& w, O* o) { w.WriteSingle(get(static_cast<C*>(o))); },
          [=](TSVGReader& r, O* o) { set(static_cast<C*>(o), r.ReadSingle()); }};
}

template <class C, class O, class G, class S>
TProp<O> StrProp(const char16_t* name, G get, S set) {
  // Stored only when non-empty. An empty string is therefore never written, and a reader keeps the
  // field's current value.
  return {name, [=](O* o) { return !UString(get(static_cast<C*>(o))).empty(); },
          [=](TSVGWriter& w, O* o) { w.WriteString(get(static_cast<C*>(o))); },
          [=](TSVGReader& r, O* o) { set(static_cast<C*>(o), r.ReadString()); }};
}

template <class C, class O, class W, class R>
TProp<O> CustomProp(const char16_t* name, std::function<bool(C*)> stored, W write, R read) {
  // A null stored test gives an empty Stored, which WriteStoredProperties treats as "always
  // write".
  return {name, stored ? std::function<bool(O*)>([=](O* o) { return stored(static_cast<C*>(o)); }) : nullptr,
          [=](TSVGWriter& w, O* o) { write(w, static_cast<C*>(o)); },
          [=](TSVGReader& r, O* o) { read(r, static_cast<C*>(o)); }};
}

void WriteStrings(TSVGWriter& w, const TStringList* list) {
  w.WriteListBegin();
  for (int i = 0; i < list->Count(); ++i) w.WriteString(list->Get(i));
  w.WriteListEnd();
}

void ReadStrings(TSVGReader& r, TStringList* list) {
  // The list is cleared first, so the items read replace the old ones rather than extend them.
  list->Clear();
  r.ReadListBegin();
  while (!r.EndOfList()) list->Add(r.ReadString());
}

template <class C, class O, class G>
TProp<O> StringsProp(const char16_t* name, G get) {
  // Stored when the list has items. The getter hands out the object's own list, which ReadStrings
  // fills in place.
  return CustomProp<C, O>(
      name, std::function<bool(C*)>([=](C* c) { return get(c)->Count() > 0; }),
      [=](TSVGWriter& w, C* c) { WriteStrings(w, get(c)); }, [=](TSVGReader& r, C* c) { ReadStrings(r, get(c)); });
}

void WriteFloats(TSVGWriter& w, const std::vector<float>& values) {
  w.WriteListBegin();
  for (float v : values) w.WriteSingle(v);
  w.WriteListEnd();
}

std::vector<float> ReadFloats(TSVGReader& r) {
  std::vector<float> values;
  r.ReadListBegin();
  while (!r.EndOfList()) values.push_back(r.ReadSingle());
  return values;
}

// A set of style properties: its text form, or the ordinals of its members when optimised.
void WritePropertySet(TSVGWriter& w, const TSVGStyleProperties& set, bool optimized) {
  // The text form comes from TSVGStylePropertiesSet::ToString. The optimized form is a list of
  // member ordinals, so a set holding ordinals 0 and 3 is written as the integers 0 and 3.
  if (!optimized) {
    TSVGStylePropertiesSet s;
    s.SetValue(set);
    w.WriteString(s.ToString());
    return;
  }
  w.WriteListBegin();
  for (int i = 0; i < kSVGStylePropertyCount; ++i)
    if (set.test(static_cast<std::size_t>(i))) w.WriteInteger(i);
  w.WriteListEnd();
}

// Both forms; ordinals beyond the last property are left out.
TSVGStyleProperties ReadPropertySet(TSVGReader& r) {
  // The form is detected from the next value: a list means ordinals, and anything else is read as
  // the text form. Both writer choices therefore read back.
  if (r.NextValue() != vaList) {
    TSVGStylePropertiesSet s;
    s.FromString(r.ReadString());
    return s.GetValue();
  }
  TSVGStyleProperties set;
  r.ReadListBegin();
  while (!r.EndOfList()) {
    const std::int64_t i = r.ReadInteger();
    // Ordinals below 0 or at or above kSVGStylePropertyCount are dropped silently rather than
    // raising.
    if (i >= 0 && i < kSVGStylePropertyCount) set.set(static_cast<std::size_t>(i));
  }
  return set;
}

}  // namespace

// ---- class tables ------------------------------------------------------------------------------------------

struct TSVGStreamAccess {
  // One class level. Is tells whether an element belongs to that class or a class derived from it,
  // and Props lists the properties the level adds, in stream order.
  struct TLevel {
    std::function<bool(TSVGElement*)> Is;
    TProps<TSVGElement> Props;
  };
  using E = TSVGElement;

  // A length: raw value, unit, percent flags, and the inheritance, automatic and shift values of
  // the style-property lengths.
  static void WriteLength(TSVGWriter& w, const TSVGLength* l) {
    // The layout is raw value, unit, is-percent and default-is-percent, then one extra field per
    // matching subclass in the order inherited flag, automatic flag, shift. ReadLength tests the
    // same casts in the same order, so a length reads back what it wrote when its dynamic type
    // matches on both sides.
    w.WriteListBegin();
    w.WriteSingle(l->FRaw);
    w.WriteInteger(l->FUnit);
    w.WriteBoolean(l->FIsPercent);
    w.WriteBoolean(l->FDefaultIsPercent);
    if (const auto* s = dynamic_cast<const TSVGStylePropertyLength*>(l)) w.WriteBoolean(s->FInherited);
    if (const auto* a = dynamic_cast<const TSVGStylePropertyAutoLength*>(l)) w.WriteBoolean(a->FAutomatic);
    if (const auto* b = dynamic_cast<const TSVGBaselineShiftLength*>(l)) w.WriteInteger(b->FShift);
    w.WriteListEnd();
  }
  static void ReadLength(TSVGReader& r, TSVGLength* l) {
    r.ReadListBegin();
    l->FRaw = r.ReadSingle();
    const std::int64_t unit = r.ReadInteger();
    // Units are accepted in suNone..suPercent inclusive. Any other value raises before FUnit
    // changes.
    if (unit < suNone || unit > suPercent) SVGInvalidPropertyValue();
    l->FUnit = static_cast<TSVGUnit>(unit);
    l->FIsPercent = r.ReadBoolean();
    l->FDefaultIsPercent = r.ReadBoolean();
    if (auto* s = dynamic_cast<TSVGStylePropertyLength*>(l)) s->FInherited = r.ReadBoolean();
    if (auto* a = dynamic_cast<TSVGStylePropertyAutoLength*>(l)) a->FAutomatic = r.ReadBoolean();
    if (auto* b = dynamic_cast<TSVGBaselineShiftLength*>(l)) {
      const std::int64_t shift = r.ReadInteger();
      if (shift < bsNone || shift > bsLength) SVGInvalidPropertyValue();
      b->FShift = static_cast<TSVGBaselineShift>(shift);
    }
    // Each length is a list of fixed size, so its end is read explicitly rather than looped to.
    r.ReadListEnd();
  }
  // An integer the element always writes (a document's own settings).
  template <class C, class G, class S>
  static TProp<E> AlwaysIntProp(const char16_t* name, G get, S set, std::int64_t min, std::int64_t max) {
    // Clearing Stored makes the property written whatever its value, so the default 0 passed above
    // is never compared.
    TProp<E> p = IntProp<C, E>(name, get, set, 0, min, max);
    p.Stored = nullptr;
    return p;
  }
  template <class C, class G>
  static TProp<E> LengthProp(const char16_t* name, G get) {
    // There is no stored test, so these lengths are written for every element of the class.
    return CustomProp<C, E>(
        name, nullptr, [=](TSVGWriter& w, C* c) { WriteLength(w, get(c)); },
        [=](TSVGReader& r, C* c) { ReadLength(r, get(c)); });
  }
  // A list of lengths made by the element's factory.
  template <class G, class F>
  static TProp<E> LengthsProp(const char16_t* name, G get, F make) {
    // New lengths come from the text element's own factory, so each one read back is the
    // horizontal or vertical kind the element itself would create.
    return CustomProp<TSVGCustomText, E>(
        name, std::function<bool(TSVGCustomText*)>([=](TSVGCustomText* t) { return get(t)->Count() > 0; }),
        [=](TSVGWriter& w, TSVGCustomText* t) {
          w.WriteListBegin();
          for (int i = 0; i < get(t)->Count(); ++i) WriteLength(w, get(t)->Items(i));
          w.WriteListEnd();
        },
        [=](TSVGReader& r, TSVGCustomText* t) {
          get(t)->Clear();
          r.ReadListBegin();
          while (!r.EndOfList()) {
            // The length is added to the list before its values are read into it.
            TSVGLength* l = make(t);
            get(t)->Add(l);
            ReadLength(r, l);
          }
        });
  }

  // A nested object: a list of named values of its own table.
  template <class O>
  static void WriteObject(TSVGWriter& w, O* o, const TProps<O>& props) {
    // Every property: nested objects start from defaults of their own owner's making.
    w.WriteListBegin();
    // Stored is not consulted here. Every table entry is written with its name, so a brush always
    // writes Color, Kind, URI, Opacity and DefaultOpacity.
    for (const TProp<O>& p : props) {
      w.WriteProperty(p.Name);
      p.Write(w, o);
    }
    w.WriteListEnd();
  }
  template <class O>
  static void ReadObject(TSVGReader& r, O* o, const TProps<O>& props) {
    r.ReadListBegin();
    while (!r.EndOfList()) {
      // Each name read is looked up in the table, and unknown names are skipped with SkipValue
      // instead of raising. If a name appeared twice in a table, the last entry would win.
      const UString name = r.ReadStr();
      const TProp<O>* found = nullptr;
      for (const TProp<O>& p : props)
        if (name == p.Name) found = &p;
      if (found)
        found->Read(r, o);
      else
        r.SkipValue();
    }
  }

  static const TProps<TSVGBrush>& BrushProps() {
    using B = TSVGBrush;
    // Built once on the first call as a function-local static, and shared by every brush
    // afterwards.
    static const TProps<B> props = {
        IntProp<B, B>(u"Color", [](B* b) { return b->GetColor(); }, [](B* b, std::int64_t v) {
          // The range 0..UINT32_MAX admits any 32-bit colour value.
          b->SetColor(static_cast<TVQGPColor>(v)); }, -1, 0, UINT32_MAX),
        IntProp<B, B>(u"Kind", [](B* b) { return b->GetKind(); }, [](B* b, std::int64_t v) {
          // The qualified call runs TVQGPBrush::SetKind directly, bypassing any override in
          // TSVGBrush. The pen's Kind entry does the same with TVQGPPen.
          b->TVQGPBrush::SetKind(static_cast<TVQGPBrushKind>(v)); }, -1, bkNone, bkHatchFill),
        StrProp<B, B>(u"URI", [](B* b) { return b->FURI; }, [](B* b, const UString& v) { b->FURI = v; }),
        FloatProp<B, B>(u"Opacity", [](B* b) { return b->FOpacity; }, [](B* b, float v) { b->FOpacity = v; }, -1),
        FloatProp<B, B>(u"DefaultOpacity", [](B* b) { return b->FDefaultOpacity; },
                        [](B* b, float v) { b->FDefaultOpacity = v; }, 1),
    };
    return props;
  }

  static const TProps<TSVGPen>& PenProps() {
    using P = TSVGPen;
    static const TProps<P> props = {
        IntProp<P, P>(u"Color", [](P* p) { return p->GetColor(); }, [](P* p, std::int64_t v) {
          p->SetColor(static_cast<TVQGPColor>(v)); }, -1, 0, UINT32_MAX),
        IntProp<P, P>(u"Kind", [](P* p) { return p->GetKind(); }, [](P* p, std::int64_t v) {
          p->TVQGPPen::SetKind(static_cast<TVQGPBrushKind>(v)); }, -1, bkNone, bkHatchFill),
        StrProp<P, P>(u"URI", [](P* p) { return p->FURI; }, [](P* p, const UString& v) { p->FURI = v; }),
        FloatProp<P, P>(u"Opacity", [](P* p) { return p->FOpacity; }, [](P* p, float v) { p->FOpacity = v; }, -1),
        FloatProp<P, P>(u"DefaultOpacity", [](P* p) { return p->FDefaultOpacity; },
                        [](P* p, float v) { p->FDefaultOpacity = v; }, 1),
        FloatProp<P, P>(u"Thickness", [](P* p) { return p->GetThickness(); },
                        [](P* p, float v) { p->SetThickness(v); }, 1),
        BoolProp<P, P>(u"ThicknessIsPercent", [](P* p) { return p->FThicknessIsPercent; },
                       [](P* p, bool v) { p->FThicknessIsPercent = v; }, false),
        IntProp<P, P>(u"ThicknessPreferredUnit", [](P* p) { return p->FThicknessPreferredUnit; },
                      [](P* p, std::int64_t v) { p->FThicknessPreferredUnit = static_cast<TSVGUnit>(v); }, suNone,
                      suNone, suPercent),
        IntProp<P, P>(u"StartCap", [](P* p) { return p->GetStartCap(); },
                      [](P* p, std::int64_t v) { p->SetStartCap(static_cast<TVQGPLineCap>(v)); }, lcFlat, lcFlat,
                      lcCustom),
        IntProp<P, P>(u"EndCap", [](P* p) { return p->GetEndCap(); },
                      [](P* p, std::int64_t v) { p->SetEndCap(static_cast<TVQGPLineCap>(v)); }, lcFlat, lcFlat,
                      lcCustom),
        IntProp<P, P>(u"DashCap", [](P* p) { return p->GetDashCap(); },
                      [](P* p, std::int64_t v) { p->SetDashCap(static_cast<TVQGPDashCap>(v)); }, dcFlat, dcFlat,
                      dcTriangle),
        IntProp<P, P>(u"Join", [](P* p) { return p->GetJoin(); },
                      [](P* p, std::int64_t v) { p->SetJoin(static_cast<TVQGPStrokeJoin>(v)); }, sjMiter, sjMiter,
                      sjMiterClipped),
        IntProp<P, P>(u"Alignment", [](P* p) { return p->GetAlignment(); },
                      [](P* p, std::int64_t v) { p->SetAlignment(static_cast<TVQGPPenAlignment>(v)); }, paCenter,
                      paCenter, paInset),
        FloatProp<P, P>(u"MiterLimit", [](P* p) { return p->GetMiterLimit(); },
                        [](P* p, float v) { p->SetMiterLimit(v); }, 10),
        CustomProp<P, P>(
            u"DashArray", std::function<bool(P*)>([](P* p) { return !p->TVQGPPen::GetDashArray().empty(); }),
            [](TSVGWriter& w, P* p) { WriteFloats(w, p->TVQGPPen::GetDashArray()); },
            [](TSVGReader& r, P* p) { p->SetDashArray(ReadFloats(r)); }),
        IntProp<P, P>(u"Dash", [](P* p) { return p->GetDash(); },
                      [](P* p, std::int64_t v) { p->SetDash(static_cast<TVQGPStrokeDash>(v)); }, sdSolid, sdSolid,
                      sdCustom),
        FloatProp<P, P>(u"DashOffset", [](P* p) { return p->GetDashOffset(); },
                        [](P* p, float v) { p->SetDashOffset(v); }, 0),
        CustomProp<P, P>(
            u"DashArrayIsPercent", std::function<bool(P*)>([](P* p) { return !p->FDashArrayIsPercent.empty(); }),
            [](TSVGWriter& w, P* p) {
              w.WriteListBegin();
              for (bool b : p->FDashArrayIsPercent) w.WriteBoolean(b);
              w.WriteListEnd();
            },
            [](TSVGReader& r, P* p) {
              // The percent flags and the preferred units travel as their own lists beside the
              // dash array. Each is cleared before reading, so the read values replace the old
              // ones.
              p->FDashArrayIsPercent.clear();
              r.ReadListBegin();
              while (!r.EndOfList()) p->FDashArrayIsPercent.push_back(r.ReadBoolean());
            }),
        CustomProp<P, P>(
            u"DashArrayPreferredUnits",
            std::function<bool(P*)>([](P* p) { return !p->FDashArrayPreferredUnits.empty(); }),
            [](TSVGWriter& w, P* p) {
              w.WriteListBegin();
              for (TSVGUnit u : p->FDashArrayPreferredUnits) w.WriteInteger(u);
              w.WriteListEnd();
            },
            [](TSVGReader& r, P* p) {
              p->FDashArrayPreferredUnits.clear();
              r.ReadListBegin();
              while (!r.EndOfList()) {
                const std::int64_t u = r.ReadInteger();
                // Each unit is range-checked like a length's unit. A bad entry raises after the
                // entries before it were already appended.
                if (u < suNone || u > suPercent) SVGInvalidPropertyValue();
                p->FDashArrayPreferredUnits.push_back(static_cast<TSVGUnit>(u));
              }
            }),
        CustomProp<P, P>(
            u"SVGDashOffset", nullptr, [](TSVGWriter& w, P* p) { WriteLength(w, p->FSVGDashOffset.get()); },
            [](TSVGReader& r, P* p) { ReadLength(r, p->FSVGDashOffset.get()); }),
    };
    return props;
  }

  static const TProps<TSVGFont>& FontProps() {
    using F = TSVGFont;
    // Style and ExtendStyles accept 0..255. FontUnit, Quality, FontVariant and Weight are held to
    // their enumeration ranges.
    static const TProps<F> props = {
        StrProp<F, F>(u"Name", [](F* f) { return f->GetName(); }, [](F* f, const UString& v) { f->SetName(v); }),
        FloatProp<F, F>(u"Size", [](F* f) { return f->GetSize(); }, [](F* f, float v) { f->SetSize(v); }, -1),
        IntProp<F, F>(u"Style", [](F* f) { return f->GetStyle(); },
                      [](F* f, std::int64_t v) { f->SetStyle(static_cast<TFontStyles>(v)); }, 0, 0, 255),
        IntProp<F, F>(u"FontUnit", [](F* f) { return f->GetFontUnit(); },
                      [](F* f, std::int64_t v) { f->SetFontUnit(static_cast<TVQGPUnit>(v)); }, -1, uWorld,
                      uMillimeter),
        IntProp<F, F>(u"Quality", [](F* f) { return f->GetQuality(); },
                      [](F* f, std::int64_t v) { f->SetQuality(static_cast<TFontQuality>(v)); }, fqDefault,
                      fqDefault, fqClearTypeNatural),
        IntProp<F, F>(u"ExtendStyles", [](F* f) { return f->FExtendStyles; },
                      [](F* f, std::int64_t v) { f->FExtendStyles = static_cast<TExtendedFontStyles>(v); }, 0, 0,
                      255),
        IntProp<F, F>(u"SizePreferredUnit", [](F* f) { return f->FSizePreferredUnit; },
                      [](F* f, std::int64_t v) { f->FSizePreferredUnit = static_cast<TSVGUnit>(v); }, suNone,
                      suNone, suPercent),
        CustomProp<F, F>(
            u"Families", std::function<bool(F*)>([](F* f) { return f->FFamilies->Count() > 0; }),
            [](TSVGWriter& w, F* f) { WriteStrings(w, f->FFamilies.get()); },
            [](TSVGReader& r, F* f) {
              // The face is streamed; the list comes without picking a family again.
              TNotifyEvent handler = std::move(f->FFamilies->OnChange);
              // With OnChange cleared, the Clear and each Add inside ReadStrings notify nobody.
              // The handler is put back afterwards.
              f->FFamilies->OnChange = nullptr;
              ReadStrings(r, f->FFamilies.get());
              f->FFamilies->OnChange = std::move(handler);
            }),
        IntProp<F, F>(u"FontVariant", [](F* f) { return f->FFontVariant; },
                      [](F* f, std::int64_t v) { f->FFontVariant = static_cast<TSVGFontVariant>(v); }, fvNormal,
                      fvNone, fvTitleCase),
        IntProp<F, F>(u"Weight", [](F* f) { return f->FWeight; },
                      [](F* f, std::int64_t v) { f->FWeight = static_cast<TSVGFontWeight>(v); }, fwNormal, fwNone,
                      fw900),
    };
    return props;
  }

  template <class O, class G>
  static TProp<E> ObjectProp(const char16_t* name, G get, const TProps<O>& (*props)()) {
    // The getter maps the element to the nested object it owns. The table comes through a function
    // pointer, so each table is built on first use.
    return CustomProp<TSVGElement, E>(
        name, nullptr, [=](TSVGWriter& w, TSVGElement* e) { WriteObject(w, get(e), props()); },
        [=](TSVGReader& r, TSVGElement* e) { ReadObject(r, get(e), props()); });
  }

  static void WriteAspectRatio(TSVGWriter& w, const TSVGPreserveAspectRatio* a) {
    w.WriteListBegin();
    // Writes align, defer and slice in that fixed order. ReadAspectRatio reads them back in the
    // same order and checks align against saNone..saXMaxYMax.
    w.WriteInteger(a->GetAlign());
    w.WriteBoolean(a->GetDefer());
    w.WriteBoolean(a->GetSlice());
    w.WriteListEnd();
  }
  static void ReadAspectRatio(TSVGReader& r, TSVGPreserveAspectRatio* a) {
    r.ReadListBegin();
    const std::int64_t align = r.ReadInteger();
    if (align < saNone || align > saXMaxYMax) SVGInvalidPropertyValue();
    a->SetAlign(static_cast<TSVGAlign>(align));
    a->SetDefer(r.ReadBoolean());
    a->SetSlice(r.ReadBoolean());
    r.ReadListEnd();
  }
  template <class C, class G>
  static TProp<E> AspectRatioProp(const char16_t* name, G get) {
    return CustomProp<C, E>(
        name, nullptr, [=](TSVGWriter& w, C* c) { WriteAspectRatio(w, get(c)); },
        [=](TSVGReader& r, C* c) { ReadAspectRatio(r, get(c)); });
  }

  template <class C>
  static std::function<bool(TSVGElement*)> Is() {
    // dynamic_cast succeeds for C and for every class derived from it, so an element matches its
    // own level and the levels of all its bases.
    return [](TSVGElement* e) { return dynamic_cast<C*>(e) != nullptr; };
  }

  static TLevel ElementLevel() {
    // IDs beginning with "ID#" are read as empty and are never written: "ID#7" is dropped while
    // "logo" is kept. Attributes is always written, in the ordinal form. Tag accepts the whole
    // int64 range.
    return {Is<E>(),
            {
                StrProp<E, E>(u"ID", [](E* e) { return e->GetID().rfind(u"ID#", 0) == 0 ? UString() : e->GetID(); },
                              [](E* e, const UString& v) { e->SetID(v); }),
                BoolProp<E, E>(u"Enabled", [](E* e) { return e->GetEnabled(); },
                               [](E* e, bool v) { e->SetEnabled(v); }, true),
                StrProp<E, E>(u"Title", [](E* e) { return e->GetTitle(); },
                              [](E* e, const UString& v) { e->SetTitle(v); }),
                StringsProp<E, E>(u"Description", [](E* e) { return e->Description(); }),
                StringsProp<E, E>(u"Classes", [](E* e) { return e->Classes(); }),
                StrProp<E, E>(u"Language", [](E* e) { return e->GetLanguage(); },
                              [](E* e, const UString& v) { e->SetLanguage(v); }),
                StringsProp<E, E>(u"RequiredExtensions", [](E* e) { return e->RequiredExtensions(); }),
                StringsProp<E, E>(u"RequiredFeatures", [](E* e) { return e->RequiredFeatures(); }),
                StringsProp<E, E>(u"SystemLanguages", [](E* e) { return e->SystemLanguages(); }),
                IntProp<E, E>(u"Tag", [](E* e) { return e->Tag; }, [](E* e, std::int64_t v) { e->Tag = v; }, 0,
                              INT64_MIN, INT64_MAX),
                CustomProp<E, E>(
                    u"Attributes", nullptr,
                    [](TSVGWriter& w, E* e) { WritePropertySet(w, e->FAttributes, true); },
                    [](TSVGReader& r, E* e) { e->FAttributes = ReadPropertySet(r); }),
            }};
  }

  static TLevel GraphicLevel();
  // Appends the per-class tables after the element and graphic levels.
  static void AddClassLevels(std::vector<TLevel>& levels);
  static const std::vector<TLevel>& Levels();
  static bool ReadDefinedProperty(TSVGReader& r, TSVGElement* e, const UString& name);
  static void WriteDefinedProperties(TSVGWriter& w, TSVGElement* e);
  static void ReadChildItems(TSVGReader& r, TSVGElement* e);
};

// These macros build properties on TSVGGraphicElement fields. They depend on G and E being in
// scope where they are used.
#define QVT_ENUM_FIELD(NAME, FIELD, TYPE, DEF, MIN, MAX)                                              \
  IntProp<G, E>(NAME, [](G* g) { return g->FIELD; },                                                   \
                [](G* g, std::int64_t v) { g->FIELD = static_cast<TYPE>(v); }, DEF, MIN, MAX)
#define QVT_BOOL_FIELD(NAME, FIELD, DEF) \
  BoolProp<G, E>(NAME, [](G* g) { return g->FIELD; }, [](G* g, bool v) { g->FIELD = v; }, DEF)
#define QVT_STR_FIELD(NAME, FIELD) \
  StrProp<G, E>(NAME, [](G* g) { return g->FIELD; }, [](G* g, const UString& v) { g->FIELD = v; })

TSVGStreamAccess::TLevel TSVGStreamAccess::GraphicLevel() {
  using G = TSVGGraphicElement;
  // Casts an element to the graphic class for the getters of the nested Brush, Font and Pen
  // objects, whose lambdas receive E*.
  auto g = [](E* e) { return static_cast<G*>(e); };
  return {Is<G>(),
          {
              QVT_BOOL_FIELD(u"ParentPreferredStyles", FParentPreferredStyles, true),
              QVT_ENUM_FIELD(u"Direction", FDirection, TSVGDirection, dirLeftToRight, dirNone, dirRightToLeft),
              LengthProp<G>(u"LetterSpacing", [](G* x) { return x->FLetterSpacing.get(); }),
              LengthProp<G>(u"Kerning", [](G* x) { return x->FKerning.get(); }),
              LengthProp<G>(u"WordSpacing", [](G* x) { return x->FWordSpacing.get(); }),
              QVT_ENUM_FIELD(u"AlignmentBaseline", FAlignmentBaseline, TSVGAlignmentBaseline, abAuto, abNone,
                             abMathematical),
              LengthProp<G>(u"BaselineShift", [](G* x) { return x->FBaselineShift.get(); }),
              QVT_ENUM_FIELD(u"DominantBaseline", FDominantBaseline, TSVGDominantBaseline, dbAuto, dbNone,
                             dbTextBeforeEdge),
              QVT_ENUM_FIELD(u"GlyphOrientationHorizontal", FGlyphOrientationHorizontal,
                             TSVGGlyphOrientationHorizontal, oh0Deg, ohNone, oh270Deg),
              QVT_ENUM_FIELD(u"GlyphOrientationVertical", FGlyphOrientationVertical, TSVGGlyphOrientationVertical,
                             ovAuto, ovNone, ov270Deg),
              QVT_ENUM_FIELD(u"WritingMode", FWritingMode, TSVGWritingMode, wmLeftRight_TopBottom, wmNone,
                             wmTopBottom),
              QVT_STR_FIELD(u"ClipURI", FClipURI),
              QVT_ENUM_FIELD(u"ClipRule", FClipRule, TSVGFillRule, frNonZero, frNone, frEvenOdd),
              QVT_ENUM_FIELD(u"FillRule", FFillRule, TSVGFillRule, frNonZero, frNone, frEvenOdd),
              ObjectProp<TSVGBrush>(u"Brush", [g](E* e) { return g(e)->FBrush.get(); }, &BrushProps),
              IntProp<G, E>(u"Color", [](G* x) { return x->FColor; },
                            [](G* x, std::int64_t v) { x->FColor = static_cast<TVQGPColor>(v); }, 0xFF000000, 0,
                            UINT32_MAX),
              QVT_ENUM_FIELD(u"ColorInterpolation", FColorInterpolation, TSVGColorInterpolation, sciSRGB, sciNone,
                             sciLinearRGB),
              QVT_ENUM_FIELD(u"ColorRendering", FColorRendering, TSVGColorRendering, clrnAuto, clrnNone,
                             clrnOptimizeQuality),
              QVT_ENUM_FIELD(u"Cursor", FCursor, std::int16_t, crDefault, INT16_MIN, INT16_MAX),
              QVT_ENUM_FIELD(u"PointerEvents", FPointerEvents, TSVGPointerEvents, peVisiblePainted, peNone, peAll),
              ObjectProp<TSVGFont>(u"Font", [g](E* e) { return g(e)->FFont.get(); }, &FontProps),
              QVT_ENUM_FIELD(u"TextAlign", FTextAlign, TSVGTextAlign, staLeading, staCenter, staTrailing),
              FloatProp<G, E>(u"Opacity", [](G* x) { return x->FOpacity; }, [](G* x, float v) { x->FOpacity = v; },
                              1),
              QVT_ENUM_FIELD(u"OpacityPreferredUnit", FOpacityPreferredUnit, TSVGUnit, suNone, suNone, suPercent),
              QVT_BOOL_FIELD(u"Overflow", FOverflow, true),
              QVT_BOOL_FIELD(u"EnableBackground", FEnableBackground, false),
              ObjectProp<TSVGPen>(u"Pen", [g](E* e) { return g(e)->FPen.get(); }, &PenProps),
              CustomProp<G, E>(
                  u"Style", std::function<bool(G*)>([](G* x) { return x->FStyle->StyleValues().Count() > 0; }),
                  [](TSVGWriter& w, G* x) {
                    // In key order: the table's own order depends on its history.
                    std::vector<std::pair<UString, UString>> entries;
                    for (const auto& it : x->FStyle->StyleValues()) entries.emplace_back(it.Key, it.Value);
                    std::sort(entries.begin(), entries.end());
                    w.WriteListBegin();
                    for (const auto& [name, value] : entries) {
                      w.WriteString(name);
                      w.WriteString(value);
                    }
                    w.WriteListEnd();
                  },
                  [](TSVGReader& r, G* x) {
                    r.ReadListBegin();
                    while (!r.EndOfList()) {
                      // The name is read in its own statement so it leaves the stream before the
                      // value. As two arguments of one call, their order would be unspecified.
                      // Entries are added to or overwrite the existing table, which is not cleared
                      // first.
                      const UString name = r.ReadString();
                      x->FStyle->StyleValues().AddOrSetValue(name, r.ReadString());
                    }
                  }),
              QVT_ENUM_FIELD(u"VectorEffect", FVectorEffect, TSVGVectorEffect, veNone, veNone, veNonScalingStroke),
              QVT_BOOL_FIELD(u"Visible", FVisible, true),
              QVT_BOOL_FIELD(u"Displayed", FDisplayed, true),
              QVT_STR_FIELD(u"FilterURI", FFilterURI),
              QVT_STR_FIELD(u"MarkerStartURI", FMarkerStartURI),
              QVT_STR_FIELD(u"MarkerMidURI", FMarkerMidURI),
              QVT_STR_FIELD(u"MarkerEndURI", FMarkerEndURI),
              QVT_ENUM_FIELD(u"ShapeRendering", FShapeRendering, TSVGShapeRendering, srnAuto, srnNone,
                             srnGeometricPrecision),
              QVT_ENUM_FIELD(u"TextRendering", FTextRendering, TSVGTextRendering, txrnAuto, txrnNone,
                             txrnGeometricPrecision),
              StrProp<G, E>(u"TransformMatrix", [](G* x) { return x->GetTransformMatrix(); },
                            [](G* x, const UString& v) {
                              // The text is parsed onto an identity matrix, so the element's
                              // previous transform does not carry into the result.
                              TMatrix m = IdentityMatrix;
                              ParseTransform(v, m);
                              x->FMatrix = m;
                            }),
              CustomProp<G, E>(
                  u"ClipRect",
                  std::function<bool(G*)>([](G* x) {
                    // Stored when any side is non-zero, so an all-zero rectangle is left out of
                    // the stream.
                    return x->FClipRect.Left != 0 || x->FClipRect.Top != 0 || x->FClipRect.Right != 0 ||
                           x->FClipRect.Bottom != 0;
                  }),
                  [](TSVGWriter& w, G* x) {
                    const TRectF c = x->FClipRect;
                    WriteFloats(w, {c.Left, c.Top, c.Right, c.Bottom});
                  },
                  [](TSVGReader& r, G* x) {
                    const std::vector<float> v = ReadFloats(r);
                    // Exactly four floats, Left, Top, Right and Bottom, are required. Any other
                    // count raises.
                    if (v.size() != 4) SVGInvalidPropertyValue();
                    x->FClipRect = {v[0], v[1], v[2], v[3]};
                  }),
              CustomProp<G, E>(
                  u"BackgroundRect", nullptr,
                  [](TSVGWriter& w, G* x) {
                    // Always written, going through the background rectangle's getters and setters
                    // rather than its fields.
                    const auto* b = x->FBackgroundRect.get();
                    WriteFloats(w, {b->GetLeft(), b->GetTop(), b->GetRight(), b->GetBottom()});
                  },
                  [](TSVGReader& r, G* x) {
                    const std::vector<float> v = ReadFloats(r);
                    if (v.size() != 4) SVGInvalidPropertyValue();
                    x->FBackgroundRect->SetLeft(v[0]);
                    x->FBackgroundRect->SetTop(v[1]);
                    x->FBackgroundRect->SetRight(v[2]);
                    x->FBackgroundRect->SetBottom(v[3]);
                  }),
              LengthProp<G>(u"Xu", [](G* x) { return x->FX.get(); }),
              LengthProp<G>(u"Yu", [](G* x) { return x->FY.get(); }),
              LengthProp<G>(u"WidthU", [](G* x) { return x->FWidth.get(); }),
              LengthProp<G>(u"HeightU", [](G* x) { return x->FHeight.get(); }),
              QVT_STR_FIELD(u"StyleAttribute", FStyleAttributeText),
              CustomProp<G, E>(
                  u"XMLAttributes", std::function<bool(G*)>([](G* x) { return !x->FXMLAttributes.empty(); }),
                  [](TSVGWriter& w, G* x) {
                    // The pairs are written in their stored order, unsorted, as name, value, name,
                    // value. The reader clears the list and rebuilds it in that order.
                    w.WriteListBegin();
                    for (const auto& [name, value] : x->FXMLAttributes) {
                      w.WriteString(name);
                      w.WriteString(value);
                    }
                    w.WriteListEnd();
                  },
                  [](TSVGReader& r, G* x) {
                    x->FXMLAttributes.clear();
                    r.ReadListBegin();
                    while (!r.EndOfList()) {
                      // As with the style table, the name is read first, in its own statement, so
                      // the pair keeps its order.
                      UString name = r.ReadString();
                      x->FXMLAttributes.emplace_back(std::move(name), r.ReadString());
                    }
                  }),
          }};
}

#undef QVT_ENUM_FIELD
#undef QVT_BOOL_FIELD
#undef QVT_STR_FIELD

namespace {

// The path model in its own binary form.
std::vector<std::uint8_t> PathBytes(const TVQPathData* data) {
  // WritePath serializes the path model into memory. The bytes are copied out so they can be
  // written as one binary value.
  TMemoryStream ms;
  data->WritePath(ms);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(ms.GetSize()));
  // The copy is skipped for an empty path, where data() may be null.
  if (!bytes.empty()) std::memcpy(bytes.data(), ms.Memory(), bytes.size());
  return bytes;
}

void ReadPathBytes(TSVGReader& r, TVQPathData* data) {
  const std::vector<std::uint8_t> bytes = r.ReadBinary();
  TMemoryStream ms;
  if (!bytes.empty()) ms.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  // Rewinds so ReadPath starts at the first byte written. An empty value gives ReadPath an empty
  // stream.
  ms.SetPosition(0);
  data->ReadPath(ms);
}

}  // namespace

void TSVGStreamAccess::AddClassLevels(std::vector<TLevel>& levels) {
  // ---- shapes
  levels.push_back({Is<TSVGPolyline>(),
                    {CustomProp<TSVGPolyline, E>(
                        u"Points",
                        std::function<bool(TSVGPolyline*)>([](TSVGPolyline* p) { return !p->FPoints.empty(); }),
                        [](TSVGWriter& w, TSVGPolyline* p) {
                          // Points are flattened into X, Y pairs, so (1,2),(3,4) are written as 1,
                          // 2, 3, 4. On reading, an odd count raises before the old points are
                          // cleared.
                          std::vector<float> v;
                          for (const TPointF& pt : p->FPoints) v.insert(v.end(), {pt.X, pt.Y});
                          WriteFloats(w, v);
                        },
                        [](TSVGReader& r, TSVGPolyline* p) {
                          const std::vector<float> v = ReadFloats(r);
                          if (v.size() % 2) SVGInvalidPropertyValue();
                          p->FPoints.clear();
                          for (std::size_t i = 0; i < v.size(); i += 2) p->FPoints.push_back({v[i], v[i + 1]});
                        })}});
  levels.push_back({Is<TSVGRectangle>(),
                    {LengthProp<TSVGRectangle>(u"RX", [](TSVGRectangle* x) { return x->FRX.get(); }),
                     LengthProp<TSVGRectangle>(u"RY", [](TSVGRectangle* x) { return x->FRY.get(); })}});
  // The path data are always written, as the path model's own bytes. PathLength is stored unless
  // it is -1, and it travels as a double.
  levels.push_back({Is<TSVGPath>(),
                    {CustomProp<TSVGPath, E>(
                         u"Data", nullptr, [](TSVGWriter& w, TSVGPath* p) { w.WriteBinary(PathBytes(p->FData.get())); },
                         [](TSVGReader& r, TSVGPath* p) { ReadPathBytes(r, p->FData.get()); }),
                     CustomProp<TSVGPath, E>(
                         u"PathLength", std::function<bool(TSVGPath*)>([](TSVGPath* p) { return p->FPathLength != -1; }),
                         [](TSVGWriter& w, TSVGPath* p) { w.WriteDouble(p->FPathLength); },
                         [](TSVGReader& r, TSVGPath* p) { p->FPathLength = r.ReadDouble(); })}});

  // ---- structure
  levels.push_back({Is<TSVGALinkElement>(),
                    {StrProp<TSVGALinkElement, E>(
                        u"Reference", [](TSVGALinkElement* x) { return x->GetReference(); },
                        [](TSVGALinkElement* x, const UString& v) { x->SetReference(v); })}});
  levels.push_back({Is<TSVGClipPath>(),
                    {IntProp<TSVGClipPath, E>(
                        u"Units", [](TSVGClipPath* x) { return x->GetUnits(); },
                        [](TSVGClipPath* x, std::int64_t v) { x->SetUnits(static_cast<TSVGCoordinateSystemUnit>(v)); },
                        csuUserSpaceOnUse, csuNone, csuUserSpaceOnUse)}});
  // The view box is written only when it is specified, as four lengths X, Y, Width and Height. The
  // flag itself travels as the defined property ViewBoxSpecified.
  levels.push_back({Is<TSVGCustomViewBox>(),
                    {AspectRatioProp<TSVGCustomViewBox>(u"AspectRatio",
                                                        [](TSVGCustomViewBox* x) { return x->AspectRatio(); }),
                     CustomProp<TSVGCustomViewBox, E>(
                         u"ViewBox",
                         std::function<bool(TSVGCustomViewBox*)>(
                             [](TSVGCustomViewBox* x) { return x->ViewBox()->Specified(); }),
                         [](TSVGWriter& w, TSVGCustomViewBox* x) {
                           const TSVGViewBox* b = x->ViewBox();
                           w.WriteListBegin();
                           for (const TSVGLength* l : {b->GetX(), b->GetY(), b->GetWidth(), b->GetHeight()})
                             WriteLength(w, l);
                           w.WriteListEnd();
                         },
                         [](TSVGReader& r, TSVGCustomViewBox* x) {
                           const TSVGViewBox* b = x->ViewBox();
                           r.ReadListBegin();
                           // Reads exactly four lengths into the view box's own objects, then the
                           // end of the list.
                           for (TSVGLength* l : {b->GetX(), b->GetY(), b->GetWidth(), b->GetHeight()}) ReadLength(r, l);
                           r.ReadListEnd();
                         })}});
  using D = TSVGDocument;
  levels.push_back(
      {Is<D>(),
       {
           // The document's own settings are always written: reading into a used document must not
           // keep its old values where the stream holds defaults.
           AlwaysIntProp<D>(
               u"DPI", [](D* d) { return d->GetDPI(); },
               [](D* d, std::int64_t v) { d->SetDPI(static_cast<int>(v)); }, INT32_MIN, INT32_MAX),
           AspectRatioProp<D>(u"DefaultAspectRatio", [](D* d) { return d->DefaultAspectRatio(); }),
           AlwaysIntProp<D>(
               u"DefaultColorInterpolation", [](D* d) { return d->GetDefaultColorInterpolation(); },
               [](D* d, std::int64_t v) {
                 // Setting the default also sets the current value, so a document read from a
                 // stream starts with both equal. The same holds for the three rendering settings
                 // below.
                 d->FDefaultColorInterpolation = d->ColorInterpolation = static_cast<TSVGColorInterpolation>(v);
               },
               sciNone, sciLinearRGB),
           AlwaysIntProp<D>(
               u"DefaultColorRendering", [](D* d) { return d->GetDefaultColorRendering(); },
               [](D* d, std::int64_t v) {
                 d->FDefaultColorRendering = d->ColorRendering = static_cast<TSVGColorRendering>(v);
               },
               clrnNone, clrnOptimizeQuality),
           AlwaysIntProp<D>(
               u"DefaultShapeRendering", [](D* d) { return d->GetDefaultShapeRendering(); },
               [](D* d, std::int64_t v) {
                 d->FDefaultShapeRendering = d->ShapeRendering = static_cast<TSVGShapeRendering>(v);
               },
               srnNone, srnGeometricPrecision),
           AlwaysIntProp<D>(
               u"DefaultTextRendering", [](D* d) { return d->GetDefaultTextRendering(); },
               [](D* d, std::int64_t v) {
                 d->FDefaultTextRendering = d->TextRendering = static_cast<TSVGTextRendering>(v);
               },
               txrnNone, txrnGeometricPrecision),
           CustomProp<D, E>(
               u"FormatStr", nullptr, [](TSVGWriter& w, D* d) { w.WriteString(d->GetFormatStr()); },
               [](TSVGReader& r, D* d) {
                 // A format that does not format numbers is refused, the old one kept.
                 try {
                   d->SetFormatStr(r.ReadString());
                 } catch (const EConvertError&) {
                   // Only EConvertError is turned into the invalid-value error. Other exceptions
                   // pass through unchanged.
                   SVGInvalidPropertyValue();
                 }
               }),
           AlwaysIntProp<D>(
               u"Options", [](D* d) { return static_cast<std::int64_t>(d->FOptions.to_ulong()); },
               [](D* d, std::int64_t v) { d->FOptions = TSVGOptions(static_cast<unsigned long>(v)); }, 0,
               (1 << 11) - 1),
           CustomProp<D, E>(
               u"PreferredLanguage", nullptr, [](TSVGWriter& w, D* d) { w.WriteString(d->GetPreferredLanguage()); },
               [](TSVGReader& r, D* d) { d->SetPreferredLanguage(r.ReadString()); }),
       }});
  levels.push_back({Is<TSVGMarker>(),
                    {LengthProp<TSVGMarker>(u"RefX", [](TSVGMarker* x) { return x->RefX(); }),
                     LengthProp<TSVGMarker>(u"RefY", [](TSVGMarker* x) { return x->RefY(); }),
                     LengthProp<TSVGMarker>(u"MarkerWidth", [](TSVGMarker* x) { return x->MarkerWidth(); }),
                     LengthProp<TSVGMarker>(u"MarkerHeight", [](TSVGMarker* x) { return x->MarkerHeight(); }),
                     IntProp<TSVGMarker, E>(
                         u"Units", [](TSVGMarker* x) { return x->GetUnits(); },
                         [](TSVGMarker* x, std::int64_t v) { x->SetUnits(static_cast<TSVGMarkerUnit>(v)); },
                         muStrokeWidth, muNone, muUserSpaceOnUse),
                     FloatProp<TSVGMarker, E>(
                         u"Orientation", [](TSVGMarker* x) { return x->GetOrientation(); },
                         [](TSVGMarker* x, float v) { x->SetOrientation(v); }, 0),
                     BoolProp<TSVGMarker, E>(
                         u"AutomaticOrientation", [](TSVGMarker* x) { return x->GetAutomaticOrientation(); },
                         [](TSVGMarker* x, bool v) { x->SetAutomaticOrientation(v); }, false)}});
  using P = TSVGPattern;
  levels.push_back(
      {Is<P>(),
       {IntProp<P, E>(u"Units", [](P* x) { return x->GetUnits(); },
                      [](P* x, std::int64_t v) { x->SetUnits(static_cast<TSVGCoordinateSystemUnit>(v)); },
                      csuObjectBoundingBox, csuNone, csuUserSpaceOnUse),
        IntProp<P, E>(u"ContentUnits", [](P* x) { return x->GetContentUnits(); },
                      [](P* x, std::int64_t v) { x->SetContentUnits(static_cast<TSVGCoordinateSystemUnit>(v)); },
                      csuUserSpaceOnUse, csuNone, csuUserSpaceOnUse),
        StrProp<P, E>(u"Reference", [](P* x) { return x->GetReference(); },
                      [](P* x, const UString& v) { x->SetReference(v); }),
        StrProp<P, E>(u"PatternTransform", [](P* x) { return x->GetPatternTransformMatrix(); },
                      [](P* x, const UString& v) { x->SetPatternTransformMatrix(v); })}});
  levels.push_back({Is<TSVGUse>(),
                    {StrProp<TSVGUse, E>(u"Reference", [](TSVGUse* x) { return x->GetReference(); },
                                         [](TSVGUse* x, const UString& v) { x->SetReference(v); })}});
  levels.push_back({Is<TSVGImage>(),
                    {AspectRatioProp<TSVGImage>(u"AspectRatio", [](TSVGImage* x) { return x->AspectRatio(); }),
                     StrProp<TSVGImage, E>(u"Reference", [](TSVGImage* x) { return x->FReference; },
                                           [](TSVGImage* x, const UString& v) {
                                             // Setting the reference reloads the image at once, so
                                             // a read image element has its picture without a
                                             // further call.
                                             x->FReference = v;
                                             x->LoadImage();
                                           })}});

  // ---- paint servers
  using CG = TSVGCustomGradient;
  levels.push_back(
      {Is<CG>(),
       {StrProp<CG, E>(u"Reference", [](CG* x) { return x->GetReference(); },
                       [](CG* x, const UString& v) { x->SetReference(v); }),
        IntProp<CG, E>(u"Spread", [](CG* x) { return x->GetSpread(); },
                       [](CG* x, std::int64_t v) { x->SetSpread(static_cast<TSVGGradientSpread>(v)); }, gsPad, gsNone,
                       gsRepeat),
        IntProp<CG, E>(u"Units", [](CG* x) { return x->GetUnits(); },
                       [](CG* x, std::int64_t v) { x->SetUnits(static_cast<TSVGCoordinateSystemUnit>(v)); },
                       csuObjectBoundingBox, csuNone, csuUserSpaceOnUse)}});
  using LG = TSVGLinearGradient;
  levels.push_back({Is<LG>(),
                    {LengthProp<LG>(u"X1", [](LG* x) { return x->X1(); }),
                     LengthProp<LG>(u"Y1", [](LG* x) { return x->Y1(); }),
                     LengthProp<LG>(u"X2", [](LG* x) { return x->X2(); }),
                     LengthProp<LG>(u"Y2", [](LG* x) { return x->Y2(); })}});
  using RG = TSVGRadialGradient;
  levels.push_back({Is<RG>(),
                    {LengthProp<RG>(u"FocalX", [](RG* x) { return x->FocalX(); }),
                     LengthProp<RG>(u"FocalY", [](RG* x) { return x->FocalY(); }),
                     BoolProp<RG, E>(u"FocalXSpecified", [](RG* x) { return x->FFocalXSpecified; },
                                     [](RG* x, bool v) { x->FFocalXSpecified = v; }, false),
                     BoolProp<RG, E>(u"FocalYSpecified", [](RG* x) { return x->FFocalYSpecified; },
                                     [](RG* x, bool v) { x->FFocalYSpecified = v; }, false)}});
  // The stop's brush is a nested object, written whole with the brush table.
  levels.push_back({Is<TSVGGradientStop>(),
                    {ObjectProp<TSVGBrush>(
                        u"StopBrush", [](E* e) { return static_cast<TSVGGradientStop*>(e)->StopBrush(); },
                        &BrushProps)}});

  // ---- text
  using T = TSVGCustomText;
  // X and DX lengths are made as horizontal lengths, and Y and DY as vertical ones. Rotate travels
  // as a plain list of floats.
  levels.push_back(
      {Is<T>(),
       {StrProp<T, E>(u"Text", [](T* x) { return x->FText; }, [](T* x, const UString& v) { x->FText = v; }),
        LengthsProp(u"X", [](T* x) { return x->FXLengths.get(); }, [](T* x) { return x->CreateHorzLength(); }),
        LengthsProp(u"Y", [](T* x) { return x->FYLengths.get(); }, [](T* x) { return x->CreateVertLength(); }),
        LengthsProp(u"DX", [](T* x) { return x->FDX.get(); }, [](T* x) { return x->CreateHorzLength(); }),
        LengthsProp(u"DY", [](T* x) { return x->FDY.get(); }, [](T* x) { return x->CreateVertLength(); }),
        CustomProp<T, E>(
            u"Rotate", std::function<bool(T*)>([](T* x) { return !x->FRotate.empty(); }),
            [](TSVGWriter& w, T* x) { WriteFloats(w, x->FRotate); },
            [](TSVGReader& r, T* x) { x->FRotate = ReadFloats(r); })}});
  levels.push_back({Is<TSVGTextRef>(),
                    {StrProp<TSVGTextRef, E>(u"Reference", [](TSVGTextRef* x) { return x->GetReference(); },
                                             [](TSVGTextRef* x, const UString& v) { x->SetReference(v); })}});
  using TP = TSVGTextPath;
  levels.push_back(
      {Is<TP>(),
       {IntProp<TP, E>(u"Method", [](TP* x) { return x->GetMethod(); },
                       [](TP* x, std::int64_t v) { x->SetMethod(static_cast<TSVGTextPathMethod>(v)); }, tpmAlign,
                       tpmNone, tpmStretch),
        IntProp<TP, E>(u"Spacing", [](TP* x) { return x->GetSpacing(); },
                       [](TP* x, std::int64_t v) { x->SetSpacing(static_cast<TSVGTextPathSpacing>(v)); }, tpsExact,
                       tpsNone, tpsAuto),
        StrProp<TP, E>(u"Reference", [](TP* x) { return x->GetReference(); },
                       [](TP* x, const UString& v) { x->SetReference(v); }),
        LengthProp<TP>(u"StartOffset", [](TP* x) { return x->StartOffset(); }),
        CustomProp<TP, E>(
            u"Path", std::function<bool(TP*)>([](TP* x) { return x->FPath->Count() > 0; }),
            [](TSVGWriter& w, TP* x) { w.WriteBinary(PathBytes(x->FPath.get())); },
            [](TSVGReader& r, TP* x) {
              // OnChanged is held aside while the path bytes are read, so the path's change
              // handler does not fire during ReadPath.
              TNotifyEvent changed = std::move(x->FPath->OnChanged);
              x->FPath->OnChanged = nullptr;
              ReadPathBytes(r, x->FPath.get());
              x->FPath->OnChanged = std::move(changed);
            })}});

  // ---- kept XML
  levels.push_back({Is<TSVGMetadata>(),
                    {StrProp<TSVGMetadata, E>(u"XML", [](TSVGMetadata* x) { return x->GetXML(); },
                                              [](TSVGMetadata* x, const UString& v) { x->SetXML(v); })}});
  levels.push_back({Is<TSVGPlaceholder>(),
                    {StrProp<TSVGPlaceholder, E>(
                         u"PlaceholderTag", [](TSVGPlaceholder* x) { return x->FPlaceholderTag; },
                         [](TSVGPlaceholder* x, const UString& v) { x->FPlaceholderTag = v; }),
                     StrProp<TSVGPlaceholder, E>(u"XML", [](TSVGPlaceholder* x) { return x->GetXML(); },
                                                 [](TSVGPlaceholder* x, const UString& v) { x->SetXML(v); })}});
}

const std::vector<TSVGStreamAccess::TLevel>& TSVGStreamAccess::Levels() {
  // Built once on first use. The element level comes first, then the graphic level, then the class
  // levels in push order. Writing and reading both walk this order, so an element's stream lists
  // TSVGElement's properties first, then TSVGGraphicElement's, then those of its own class.
  static const std::vector<TLevel> levels = [] {
    std::vector<TLevel> l{ElementLevel(), GraphicLevel()};
    AddClassLevels(l);
    return l;
  }();
  return levels;
}

// ---- defined properties ------------------------------------------------------------------------------------

void TSVGStreamAccess::WriteDefinedProperties(TSVGWriter& w, TSVGElement* e) {
  // Children go out as one collection. For each child there is a list holding "ElementClass" and
  // the class name, then that child's stored properties. These recurse through
  // WriteStoredProperties, so the whole subtree nests inside this one value.
  if (e->ItemCount() > 0) {
    w.WriteProperty(u"ChildItems");
    w.WriteValue(vaCollection);
    for (int i = 0; i < e->ItemCount(); ++i) {
      TSVGElement* child = e->Item(i);
      w.WriteListBegin();
      w.WriteProperty(u"ElementClass");
      w.WriteString(child->ClassName());
      // esWriting marks the child only during its own write, and it is cleared on a normal exit
      // and on an exception.
      child->FElementState.set(esWriting);
      try {
        FilerHelper::WriteStoredProperties(w, child);
      } catch (...) {
        child->FElementState.reset(esWriting);
        throw;
      }
      child->FElementState.reset(esWriting);
      w.WriteListEnd();
    }
    w.WriteListEnd();
  }
  if (auto* g = dynamic_cast<TSVGGraphicElement*>(e)) {
    const bool optimized = e->GetOptions().test(soExportOptimizedBinaryStyleProperties);
    // InheritedProperties is written only when it differs from SVGDefaultInheritedProperties, and
    // PreferredStyleProperties only when it has a member. The
    // soExportOptimizedBinaryStyleProperties option chooses ordinals over text.
    if (g->FInherits->GetValue() != SVGDefaultInheritedProperties()) {
      w.WriteProperty(u"InheritedProperties");
      WritePropertySet(w, g->FInherits->GetValue(), optimized);
    }
    if (g->FPreferredStyles->GetValue().any()) {
      w.WriteProperty(u"PreferredStyleProperties");
      WritePropertySet(w, g->FPreferredStyles->GetValue(), optimized);
    }
  }
  if (auto* v = dynamic_cast<TSVGCustomViewBox*>(e)) {
    // Always written for view-box elements. Because defined properties come last, it follows the
    // Xu, Yu, WidthU and HeightU lengths, which ReadDefinedProperty copies into the view box.
    w.WriteProperty(u"ViewBoxSpecified");
    w.WriteBoolean(v->ViewBox()->Specified());
  }
}

void TSVGStreamAccess::ReadChildItems(TSVGReader& r, TSVGElement* e) {
  // Existing children are removed first, so the children read replace them.
  e->ClearItems();
  r.CheckValue(vaCollection);
  // Depth counts the ChildItems values currently being read. Past kMaxChildDepth, reading stops
  // with EReadError.
  if (++r.Depth > kMaxChildDepth) throw EReadError(u"Stream read error: elements nested too deeply");
  // New children are created with the document as owner: the element itself when it is the
  // document, otherwise the element's owner.
  TSVGElement* owner = dynamic_cast<TSVGDocument*>(e) ? e : e->GetOwner();
  while (!r.EndOfList()) {
    r.ReadListBegin();
    // Every child list must start with the name ElementClass. Anything else raises.
    if (r.ReadStr() != u"ElementClass") SVGInvalidPropertyValue();
    const UString className = r.ReadString();
    const TSVGElementClassInfo& info = FindSVGElementClass(className);
    // An unknown class name has no Create function and raises EClassNotFound naming the class.
    if (!info.Create) throw EClassNotFound(Format(u"Klasse %s nicht gefunden", {className}));
    // The unique_ptr frees the new child if AddItem raises. After AddItem succeeds, release gives
    // up that hold.
    std::unique_ptr<TSVGElement> created(info.Create(owner));
    TSVGElement* child = created.get();
    child->FElementState.set(esReading);
    e->AddItem(child);  // raises for a child type this element does not allow
    created.release();
    // Updates are held while the child's properties are read. On an exception, the esReading mark
    // is cleared and EndUpdate runs before the rethrow.
    child->BeginUpdate();
    try {
      while (!r.EndOfList()) FilerHelper::ReadProperty(r, child, r.ReadStr());
    } catch (...) {
      child->FElementState.reset(esReading);
      child->EndUpdate();
      throw;
    }
    child->FElementState.reset(esReading);
    child->EndUpdate();
  }
  --r.Depth;
}

bool TSVGStreamAccess::ReadDefinedProperty(TSVGReader& r, TSVGElement* e, const UString& name) {
  // Handles the names no table lists: ChildItems for any element, the two property sets for
  // graphic elements, and ViewBoxSpecified for view-box elements. Returning false tells
  // ReadProperty the name is unknown.
  auto* g = dynamic_cast<TSVGGraphicElement*>(e);
  auto* v = dynamic_cast<TSVGCustomViewBox*>(e);
  if (name == u"ChildItems") {
    ReadChildItems(r, e);
  } else if (g && name == u"InheritedProperties") {
    g->FInherits->SetValue(ReadPropertySet(r));
  } else if (g && name == u"PreferredStyleProperties") {
    g->FPreferredStyles->SetValue(ReadPropertySet(r));
  } else if (v && name == u"ViewBoxSpecified") {
    const bool specified = r.ReadBoolean();
    // When the stream says the view box is unspecified and it is not specified yet, the box takes
    // the element's X, Y, Width and Height. An element at 0,0 sized 100x50 gets the box 0 0 100
    // 50, still marked unspecified.
    if (!specified && !v->ViewBox()->Specified()) {
      // Without a view box of its own the element's viewport stands in for it.
      TSVGViewBox* b = v->ViewBox();
      b->SetX(v->Xu());
      b->SetY(v->Yu());
      b->SetWidth(v->WidthU());
      b->SetHeight(v->HeightU());
    }
    v->ViewBox()->SetSpecified(specified);
  } else {
    return false;
  }
  return true;
}

// ---- framing -----------------------------------------------------------------------------------------------

void FilerHelper::WriteStoredProperties(TSVGWriter& writer, TSVGElement* instance) {
  // Walks every level that applies to the element, in Levels order. Each property whose Stored is
  // empty or true is written; then the defined properties follow.
  for (const TSVGStreamAccess::TLevel& level : TSVGStreamAccess::Levels()) {
    if (!level.Is(instance)) continue;
    for (const TProp<TSVGElement>& p : level.Props)
      if (!p.Stored || p.Stored(instance)) {
        writer.WriteProperty(p.Name);
        p.Write(writer, instance);
      }
  }
  TSVGStreamAccess::WriteDefinedProperties(writer, instance);
}

void FilerHelper::ReadProperty(TSVGReader& reader, TSVGElement* instance, const UString& name) {
  // The first name match in Levels order wins, so where two applicable levels share a name, the
  // earlier level reads the value.
  for (const TSVGStreamAccess::TLevel& level : TSVGStreamAccess::Levels()) {
    if (!level.Is(instance)) continue;
    for (const TProp<TSVGElement>& p : level.Props)
      if (name == p.Name) {
        p.Read(reader, instance);
        return;
      }
  }
  // A name that neither a table nor ReadDefinedProperty knows raises EReadError naming the
  // property.
  if (!TSVGStreamAccess::ReadDefinedProperty(reader, instance, name))
    throw EReadError(Format(u"Eigenschaft %s existiert nicht", {name}));
}

void FilerHelper::WritePersistent(TSVGWriter& writer, TSVGElement* instance) {
  // The frame is signature, class name and an empty second string, then the properties, then two
  // list ends.
  writer.WriteSignature();
  writer.WriteStr(instance->ClassName());
  writer.WriteStr(UString());
  WriteStoredProperties(writer, instance);
  writer.WriteListEnd();
  writer.WriteListEnd();
}

void FilerHelper::ReadPersistent(TSVGReader& reader, TSVGElement* instance) {
  reader.ReadSignature();
  const UString className = reader.ReadStr();
  // The class in the stream must equal the instance's class. The second string that follows is
  // read and ignored.
  if (className != instance->ClassName())
    throw EReadError(
        Format(u"Stream read error: %s does not match expected %s class name", {className, instance->ClassName()}));
  reader.ReadStr();
  while (!reader.EndOfList()) ReadProperty(reader, instance, reader.ReadStr());
  reader.ReadListEnd();
}

void FilerHelper::WritePersistentProperties(TSVGWriter& writer, TSVGElement* instance) {
  // The properties have no signature or class name: a collection marker and a list wrap them,
  // closed by two list ends. ReadPersistentProperties meets these as the end of its loop and then
  // ReadListEnd.
  writer.WriteValue(vaCollection);
  writer.WriteListBegin();
  WriteStoredProperties(writer, instance);
  writer.WriteListEnd();
  writer.WriteListEnd();
}

void FilerHelper::ReadPersistentProperties(TSVGReader& reader, TSVGElement* instance) {
  reader.CheckValue(vaCollection);
  reader.ReadListBegin();
  while (!reader.EndOfList()) ReadProperty(reader, instance, reader.ReadStr());
  reader.ReadListEnd();
}

// ---- the document's binary form ----------------------------------------------------------------------------

void TSVGDocument::SaveToBinaryStream(TStream& stream) {
  // esWriting covers the whole write, and it is cleared on a normal exit and on an exception.
  FElementState.set(esWriting);
  try {
    TSVGWriter writer(stream);
    FilerHelper::WritePersistent(writer, this);
  } catch (...) {
    FElementState.reset(esWriting);
    throw;
  }
  FElementState.reset(esWriting);
}

void TSVGDocument::LoadFromBinaryStream(TStream& stream) {
  // A stream that is no object of this class leaves the content as it is.
  const std::int64_t start = stream.GetPosition();
  {
    // The probe reader reads only the signature and the class name, in its own scope. A mismatch
    // raises here, before Clear, so the document keeps its content.
    TSVGReader probe(stream);
    probe.ReadSignature();
    const UString className = probe.ReadStr();
    if (className != ClassName())
      throw EReadError(
          Format(u"Stream read error: %s does not match expected %s class name", {className, ClassName()}));
  }
  // Rewinds so the real reader starts again at the signature.
  stream.SetPosition(start);
  BeginUpdate();
  // Once the header matches, the document is cleared. An error later in the stream is rethrown
  // after EndUpdate, with whatever was read so far left in place.
  Clear();
  FElementState.set(esReading);
  try {
    TSVGReader reader(stream);
    FilerHelper::ReadPersistent(reader, this);
  } catch (...) {
    FElementState.reset(esReading);
    EndUpdate();
    throw;
  }
  FElementState.reset(esReading);
  EndUpdate();
}

// ---- text form of one element ------------------------------------------------------------------------------

UString TSVGElement::ToString() {
  xmldom::TXMLDocument xml;
  // The element writes itself under a fresh root named by SVGTypeName, and the result comes back
  // as indented text.
  SaveToXML(xml.CreateDocumentElement(SVGTypeName()));
  return xml.SaveToText(true);
}
