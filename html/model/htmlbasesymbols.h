// The symbols of the HTML reader: tag symbols, attribute symbols and token kinds share one
// enumeration. The order is significant where code works on a range of symbols.
#pragma once

// Code compares symbols by their values, so a new symbol placed anywhere but just before EolSy
// moves every symbol after it.
enum Symb {
  HtmlSy, TitleSy, BodySy, HeadSy, PSy, PEndSy,
  BSy, BEndSy, ISy, IEndSy, HtmlEndSy, TitleEndSy,
  BodyEndSy, HeadEndSy, BRSy, HeadingSy, HeadingEndSy, EmSy,
  EmEndSy, StrongSy, StrongEndSy, USy, UEndSy, HRSy,
  CiteSy, VarSy, CiteEndSy, VarEndSy, BaseSy, TTSy,
  CodeSy, KbdSy, SampSy, TTEndSy, CodeEndSy, KbdEndSy,
  SampEndSy, OLSy, OLEndSy, LISy, LIEndSy, ULSy,
  ULEndSy, DirSy, DirEndSy, MenuSy, MenuEndSy, DLSy,
  DLEndSy, DDSy, DDEndSy, DTSy, DTEndSy, AddressSy,
  AddressEndSy, BlockQuoteSy, BlockQuoteEndSy, PreSy, PreEndSy, ImageSy,
  Centersy, CenterEndSy, OtherAttribute, ASy, AEndSy, HrefSy,
  NameSy, SrcSy, AltSy, AlignSy, OtherChar, OtherSy,
  CommandSy, TextSy, EofSy, LinkSy, BGColorSy, BackgroundSy,
  TableSy, TableEndSy, TDSy, TDEndSy, TRSy, TREndSy,
  THSy, THEndSy, ColSpanSy, RowSpanSy, BorderSy, CellPaddingSy,
  CellSpacingSy, VAlignSy, WidthSy, CaptionSy, CaptionEndSy, StartSy,
  ButtonSy, InputSy, ValueSy, TypeSy, CheckBoxSy, RadioSy,
  FieldsetSy, FieldsetEndSy, LegendSy, LegendEndSy, FormSy, FormEndSy,
  MethodSy, ActionSy, CheckedSy, SizeSy, MaxLengthSy, TextAreaSy,
  TextAreaEndSy, ColsSy, RowsSy, SelectSy, SelectEndSy, OptionSy,
  OptionEndSy, SelectedSy, MultipleSy, FontSy, FontEndSy, ColorSy,
  FaceSy, BaseFontSy, TranspSy, SubSy, SubEndSy, SupSy,
  SupEndSy, ClearSy, IsMapSy, BigSy, BigEndSy, SmallSy,
  SmallEndSy, BorderColorSy, MapSy, MapEndSy, AreaSy, ShapeSy,
  CoordsSy, NoHrefSy, UseMapSy, HeightSy, PlainSy, FrameSetSy,
  FrameSetEndSy, FrameSy, TargetSy, NoFramesSy, NoFramesEndSy, NoResizeSy,
  ScrollingSy, PageSy, HSpaceSy, VSpaceSy, ScriptSy, ScriptEndSy,
  LanguageSy, DivSy, DivEndSy, SSy, SEndSy, StrikeSy,
  StrikeEndSy, FrameBorderSy, MarginWidthSy, MarginHeightSy, BgSoundSy, LoopSy,
  OnClickSy, WrapSy, NoShadeSy, MetaSy, HttpEqSy, ContentSy,
  EncTypeSy, VLinkSy, OLinkSy, ActiveSy, PanelSy, NoBrSy,
  NoBrEndSy, WbrSy, ClassSy, IDSy, StyleSy, StyleEndSy,
  SpanSy, SpanEndSy, liAloneSy, RelSy, RevSy, NoWrapSy,
  BorderColorLightSy, BorderColorDarkSy, CharSetSy, RatioSy, OnFocusSy, OnBlurSy,
  OnChangeSy, ColSy, ColGroupSy, ColGroupEndSy, TabIndexSy, BGPropertiesSy,
  DisabledSy, TopMarginSy, LeftMarginSy, LabelSy, LabelEndSy, THeadSy,
  TBodySy, TFootSy, THeadEndSy, TBodyEndSy, TFootEndSy, ObjectSy,
  ObjectEndSy, ParamSy, ReadonlySy, EolSy,
};

// Counts every symbol from HtmlSy, which is 0, through EolSy. Change it whenever a symbol is added
// or removed.
constexpr int SymbCount = 226;
// Compilation stops if the count and the enumeration disagree, or if EolSy is no longer the last
// symbol.
static_assert(EolSy == SymbCount - 1, "226 symbols");
