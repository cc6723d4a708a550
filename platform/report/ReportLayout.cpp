// Loading of the JSON layout description (format in ReportLayout.h).
#include "platform/report/ReportLayout.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"
#include "platform/report/Report.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <initializer_list>
#include <vector>

namespace zorva {

namespace {

// Fills a Report from parsed JSON in three passes that LoadReportLayout runs in order. LoadReport
// walks the bands and groups and builds components through LoadBand and LoadComponent.
// LoadSubReports then works off the child reports queued on the way, and ResolveReferences turns
// the collected names into pointers. The three lists at the end of the class carry the postponed
// work between passes, so one instance serves one layout. The first error ends the load with an
// Exception, and what was set up to then stays in the report.
class Loader {
public:
    // Loads one report level, the root or, with child true, the report inside a sub-report. The
    // where argument is the path used in messages and grows with each step down, for example
    // "report" to "report.bands[1]" to "report.bands[1].components[4]".
    void LoadReport(Report& report, const QJsonObject& o, const std::string& where, bool child)
    {
        // The page-level keys are listed here for child reports too, so that the loop in the else
        // branch below can refuse them with a reason instead of "unknown setting".
        Allow(o, where,
              {"name", "pipeline", "units", "deviceType", "pdfFileName", "showPrintDialog", "beforePrint",
               "afterPrint", "printerSetup", "outline", "thumbnails", "textSearch", "bands", "groups"});
        // Passing the current value as the fallback means an absent key leaves the field as it
        // was. The handler names below fall back to an empty text instead, so leaving those keys
        // out clears them.
        report.Name = Str(o, "name", report.Name);
        report.PipelineName = Str(o, "pipeline", report.PipelineName);
        report.BeforePrintHandler = Str(o, "beforePrint", "");
        report.AfterPrintHandler = Str(o, "afterPrint", "");
        if (!child) {
            if (o.contains("units")) {
                const std::string u = Str(o, "units", "");
                if (SameText(u, "mm"))
                    report.Units = ReportUnits::Millimeters;
                else if (SameText(u, "inches"))
                    report.Units = ReportUnits::Inches;
                else if (SameText(u, "points"))
                    report.Units = ReportUnits::Points;
                else
                    Fail(where + ".units", "unknown units \"" + u + "\"");
            }
            report.DeviceType = Str(o, "deviceType", report.DeviceType);
            report.PdfFileName = Str(o, "pdfFileName", report.PdfFileName);
            report.ShowPrintDialog = Bool(o, "showPrintDialog", report.ShowPrintDialog);
            if (o.contains("printerSetup"))
                LoadSetup(report.Setup, Obj(o, "printerSetup", where), where + ".printerSetup");
            LoadPanel(report.OutlineSettings, o, "outline", where);
            LoadPanel(report.ThumbnailSettings, o, "thumbnails", where);
            if (o.contains("textSearch")) {
                const QJsonObject t = Obj(o, "textSearch", where);
                Allow(t, where + ".textSearch", {"enabled", "defaultText"});
                report.TextSearchSettings.Enabled = Bool(t, "enabled", report.TextSearchSettings.Enabled);
                report.TextSearchSettings.DefaultText =
                    Str(t, "defaultText", report.TextSearchSettings.DefaultText);
            }
        } else {
            for (const char* key : {"units", "deviceType", "pdfFileName", "showPrintDialog", "printerSetup",
                                    "outline", "thumbnails", "textSearch"})
                if (o.contains(key))
                    Fail(where + "." + key, "a sub-report uses the page setup of its parent");
        }
        // A missing list comes back empty and the loop is skipped, so a report without bands or
        // groups gets past this step.
        const QJsonArray bands = Arr(o, "bands", where);
        for (int i = 0; i < bands.size(); ++i) {
            const std::string at = where + ".bands[" + std::to_string(i) + "]";
            // An entry that is not an object turns into an empty one, so it ends in the unknown
            // band type error below with an empty type name.
            const QJsonObject b = bands[i].toObject();
            const std::string type = Str(b, "type", "");
            ReportBand* band = nullptr;
            if (SameText(type, "title"))
                band = &report.TitleBand();
            else if (SameText(type, "header"))
                band = &report.HeaderBand();
            else if (SameText(type, "detail"))
                band = &report.DetailBand();
            else if (SameText(type, "summary"))
                band = &report.SummaryBand();
            else if (SameText(type, "footer"))
                band = &report.FooterBand();
            else
                Fail(at + ".type", "unknown band type \"" + type + "\"");
            // band is not null here, because the last branch of the chain calls Fail, which does
            // not return.
            LoadBand(*band, b, at, true);
        }
        const QJsonArray groups = Arr(o, "groups", where);
        for (int i = 0; i < groups.size(); ++i) {
            const std::string at = where + ".groups[" + std::to_string(i) + "]";
            const QJsonObject g = groups[i].toObject();
            Allow(g, at,
                  {"name", "breakName", "newPage", "keepTogether", "reprintOnSubsequentPage", "outlineField",
                   "header", "footer"});
            // Groups are added in the order of the list, which is what makes the first entry the
            // outermost one. Reordering this loop would change the nesting.
            ReportGroup& group = report.AddGroup(Str(g, "name", ""));
            group.BreakName = Str(g, "breakName", "");
            // Str gives an empty text for a missing key, so this one test refuses both an absent
            // and an empty breakName.
            if (group.BreakName.empty()) Fail(at + ".breakName", "a group needs the field it breaks on");
            group.NewPage = Bool(g, "newPage", false);
            group.KeepTogether = Bool(g, "keepTogether", false);
            // Unlike the two flags above, this one is on unless the layout turns it off.
            group.ReprintOnSubsequentPage = Bool(g, "reprintOnSubsequentPage", true);
            group.OutlineField = Str(g, "outlineField", "");
            // The false tells LoadBand that the key already fixes the kind of band, so a "type"
            // inside it is refused.
            if (g.contains("header")) LoadBand(group.Header(), Obj(g, "header", at), at + ".header", false);
            if (g.contains("footer")) LoadBand(group.Footer(), Obj(g, "footer", at), at + ".footer", false);
        }
    }

    // References by name are resolved once every component exists.
    void ResolveReferences(Report& root)
    {
        // Because names are looked up only now, a component may refer to one that stands later in
        // the layout: components[0] can shift relative to components[3]. The list also holds
        // entries from regions and sub-reports, and each lookup starts at the root.
        for (auto& [component, name, at] : shifts_) {
            ReportComponent* target = root.FindComponent(name);
            if (!target) Fail(at + ".shiftRelativeTo", "no component named \"" + name + "\"");
            if (target == component)
                Fail(at + ".shiftRelativeTo", "a component cannot shift relative to itself");
            component->ShiftRelativeTo = target;
        }
        // Same delayed lookup for calculations. It has to wait because bands are loaded before
        // groups, so a dbCalc in a summary band is read before the group it names has been added.
        for (auto& [calc, name, at] : resets_) {
            ReportGroup* group = root.FindGroup(name);
            if (!group) Fail(at + ".resetGroup", "no group named \"" + name + "\"");
            calc->ResetGroup = group;
        }
    }

private:
    // Shared by the outline and the thumbnails. Without the key the panel keeps its settings, and
    // with it only the flags that are given change.
    static void LoadPanel(ViewerPanelSettings& panel, const QJsonObject& o, const char* key,
                          const std::string& where)
    {
        if (!o.contains(key)) return;
        const std::string at = where + "." + key;
        const QJsonObject p = Obj(o, key, where);
        Allow(p, at, {"enabled", "visible"});
        panel.Enabled = Bool(p, "enabled", panel.Enabled);
        panel.Visible = Bool(p, "visible", panel.Visible);
    }
    // Builds messages such as: Report layout: report.bands[1].type: unknown band type "x". The
    // noreturn mark lets the if/else chains in this class end in Fail without a value or return
    // after it.
    [[noreturn]] static void Fail(const std::string& where, const std::string& what)
    {
        throw Exception("Report layout: " + where + ": " + what);
    }
    // Refuses a key that is not in the list. Keys are compared exactly, including letter case, so
    // "Name" is an error where "name" is accepted. A new setting must be added to the matching
    // list as well as read, or layouts using it will not load.
    static void Allow(const QJsonObject& o, const std::string& where, std::initializer_list<const char*> keys)
    {
        for (auto it = o.begin(); it != o.end(); ++it) {
            bool known = false;
            for (const char* k : keys)
                known |= it.key() == QLatin1String(k);
            if (!known) Fail(where, "unknown setting \"" + it.key().toStdString() + "\"");
        }
    }
    // The fallback applies only when the key is absent. A key that is present with null or a
    // number is an error, while an empty text is taken as given.
    static std::string Str(const QJsonObject& o, const char* key, const std::string& fallback)
    {
        if (!o.contains(key)) return fallback;
        if (!o[key].isString()) Fail(key, "a text is expected");
        return o[key].toString().toStdString();
    }
    // Accepts whole and fractional numbers alike, but not numbers written as text: 10 passes and
    // "10" fails. Ranges are not checked here, so a negative value is handed on to the caller.
    static double Num(const QJsonObject& o, const char* key, double fallback, const std::string& where)
    {
        if (!o.contains(key)) return fallback;
        if (!o[key].isDouble()) Fail(where + "." + key, "a number is expected");
        return o[key].toDouble();
    }
    static bool Bool(const QJsonObject& o, const char* key, bool fallback)
    {
        if (!o.contains(key)) return fallback;
        if (!o[key].isBool()) Fail(key, "true or false is expected");
        return o[key].toBool();
    }
    // A missing key reads as an undefined value and fails like a wrong type, so this makes the
    // object mandatory. Callers with an optional object test contains first.
    static QJsonObject Obj(const QJsonObject& o, const char* key, const std::string& where)
    {
        if (!o[key].isObject()) Fail(where + "." + key, "an object is expected");
        return o[key].toObject();
    }
    // Unlike Obj, a missing key is allowed and gives an empty list. Only a present value of
    // another type fails.
    static QJsonArray Arr(const QJsonObject& o, const char* key, const std::string& where)
    {
        if (!o.contains(key)) return {};
        if (!o[key].isArray()) Fail(where + "." + key, "a list is expected");
        return o[key].toArray();
    }
    static QRgb Color(const QJsonObject& o, const char* key, QRgb fallback, const std::string& where)
    {
        if (!o.contains(key)) return fallback;
        const std::string text = Str(o, key, "");
        // Zero is a colour with alpha 0, fully transparent. A "#rrggbb" value gets full alpha, so
        // "#ff0000" becomes 0xffff0000 and black, 0xff000000, stays distinct from "none".
        if (SameText(text, "none")) return 0;
        const QColor c(QString::fromStdString(text));
        if (!c.isValid()) Fail(where + "." + key, "not a colour: \"" + text + "\"");
        return c.rgba();
    }

    // Changes the setup already held by the report. Apart from the orientation, settings that are
    // left out keep their current values.
    void LoadSetup(PrinterSetup& s, const QJsonObject& o, const std::string& where)
    {
        Allow(o, where,
              {"paper", "paperWidth", "paperHeight", "orientation", "margins", "documentName", "printerName",
               "copies", "duplex"});
        if (o.contains("paper")) {
            try {
                s.SetPaper(Str(o, "paper", ""));
            } catch (const Exception& e) {
                // Rethrows the refusal of the paper name with its place in the layout in front, so
                // it reads like the other layout errors.
                Fail(where + ".paper", e.Message());
            }
        }
        // Must come after the paper name, so that an explicit size wins over the named one. With
        // "paper" and only "paperWidth" given, the width is replaced and the height stays as it
        // stood after SetPaper.
        s.PaperWidth = Num(o, "paperWidth", s.PaperWidth, where);
        s.PaperHeight = Num(o, "paperHeight", s.PaperHeight, where);
        // An absent key counts as "portrait" and is assigned, so a landscape setting made
        // beforehand does not survive loading a printerSetup without an orientation.
        const std::string orientation = Str(o, "orientation", "portrait");
        if (SameText(orientation, "landscape"))
            s.PaperOrientation = Orientation::Landscape;
        else if (SameText(orientation, "portrait"))
            s.PaperOrientation = Orientation::Portrait;
        else
            Fail(where + ".orientation", "unknown orientation \"" + orientation + "\"");
        if (o.contains("margins")) {
            const QJsonObject m = Obj(o, "margins", where);
            Allow(m, where + ".margins", {"top", "bottom", "left", "right"});
            s.MarginTop = Num(m, "top", s.MarginTop, where);
            s.MarginBottom = Num(m, "bottom", s.MarginBottom, where);
            s.MarginLeft = Num(m, "left", s.MarginLeft, where);
            s.MarginRight = Num(m, "right", s.MarginRight, where);
        }
        s.DocumentName = Str(o, "documentName", s.DocumentName);
        s.PrinterName = Str(o, "printerName", s.PrinterName);
        // JSON numbers arrive as doubles and the cast cuts the fraction, so 2.9 gives 2 copies.
        s.Copies = static_cast<int>(Num(o, "copies", s.Copies, where));
        s.Duplex = Bool(o, "duplex", s.Duplex);
    }

    // Fills a band the report or group already owns. Name and height keep their present values
    // when absent, while print mode, visibility and handlers are set to fixed defaults. The typed
    // flag is true for entries of the "bands" list, which carry a "type" key, and false for group
    // headers and footers.
    void LoadBand(ReportBand& band, const QJsonObject& o, const std::string& where, bool typed)
    {
        if (typed)
            Allow(o, where,
                  {"type", "name", "height", "printHeight", "visible", "beforePrint", "afterPrint",
                   "components"});
        else
            Allow(o, where,
                  {"name", "height", "printHeight", "visible", "beforePrint", "afterPrint", "components"});
        band.Name = Str(o, "name", band.Name);
        band.SetHeightMm(Num(o, "height", band.HeightMm(), where));
        const std::string mode = Str(o, "printHeight", "static");
        if (SameText(mode, "dynamic"))
            band.PrintHeight = ReportBand::PrintHeightMode::Dynamic;
        else if (SameText(mode, "static"))
            band.PrintHeight = ReportBand::PrintHeightMode::Static;
        else
            Fail(where + ".printHeight", "\"static\" or \"dynamic\" is expected");
        band.Visible = Bool(o, "visible", true);
        band.BeforePrintHandler = Str(o, "beforePrint", "");
        band.AfterPrintHandler = Str(o, "afterPrint", "");
        const QJsonArray list = Arr(o, "components", where);
        for (int i = 0; i < list.size(); ++i) {
            const std::string at = where + ".components[" + std::to_string(i) + "]";
            // An entry that is not an object arrives as an empty one and fails in LoadComponent
            // for its empty type. The band takes ownership. The raw pointers recorded for later
            // passes point to the component itself, so moving the unique_ptr does not affect them.
            band.Add(LoadComponent(list[i].toObject(), at));
        }
    }

    // Builds one component in two halves. The branch for its type creates the object, reads the
    // settings particular to it and adds their keys to the list of accepted ones. The common part
    // then checks the keys and sets name, position, size and visibility through the base pointer.
    // A new type needs a branch that does all of this and ends by moving its object into c.
    std::unique_ptr<ReportComponent> LoadComponent(const QJsonObject& o, const std::string& where)
    {
        const std::string type = Str(o, "type", "");
        // Starts with the keys common to all types and grows in the type branch, so which keys are
        // accepted depends on the type: "caption" passes for a label and is refused for a line.
        std::vector<const char*> keys{"type",    "name", "left",           "top", "width", "height",
                                      "visible", "tag",  "shiftRelativeTo"};
        const std::initializer_list<const char*> textKeys{
            "font", "alignment", "autoSize", "wordWrap", "stretch", "displayFormat", "backgroundColor"};
        std::unique_ptr<ReportComponent> c;
        // Reads what the text-like types share and registers the matching keys. It works on the
        // concrete object, so it is called before that object is moved into c.
        auto text = [&](TextComponent& t) {
            keys.insert(keys.end(), textKeys.begin(), textKeys.end());
            if (o.contains("font")) {
                const QJsonObject f = Obj(o, "font", where);
                Allow(f, where + ".font",
                      {"name", "size", "bold", "italic", "underline", "strikeOut", "color"});
                t.Font.Name = Str(f, "name", t.Font.Name);
                t.Font.Size = Num(f, "size", t.Font.Size, where + ".font");
                // The style flags fall back to false, whereas name, size and colour keep the
                // defaults of the component when the font leaves them out.
                t.Font.Bold = Bool(f, "bold", false);
                t.Font.Italic = Bool(f, "italic", false);
                t.Font.Underline = Bool(f, "underline", false);
                t.Font.StrikeOut = Bool(f, "strikeOut", false);
                t.Font.Color = Color(f, "color", t.Font.Color, where + ".font");
            }
            const std::string align = Str(o, "alignment", "left");
            if (SameText(align, "left"))
                t.Alignment = TextAlignment::Left;
            else if (SameText(align, "right"))
                t.Alignment = TextAlignment::Right;
            else if (SameText(align, "center"))
                t.Alignment = TextAlignment::Center;
            else
                Fail(where + ".alignment", "unknown alignment \"" + align + "\"");
            // These three fall back to what the constructor of the concrete type chose, so text
            // types may differ in their defaults.
            t.AutoSize = Bool(o, "autoSize", t.AutoSize);
            t.WordWrap = Bool(o, "wordWrap", t.WordWrap);
            t.Stretch = Bool(o, "stretch", t.Stretch);
            t.DisplayFormat = Str(o, "displayFormat", "");
            t.BackgroundColor = Color(o, "backgroundColor", 0, where);
        };
        // Adds the data source settings for the types bound to a field. An absent pipeline is
        // stored as an empty name.
        auto data = [&](DataComponent& d) {
            keys.insert(keys.end(), {"pipeline", "field"});
            d.PipelineName = Str(o, "pipeline", "");
            d.DataField = Str(o, "field", "");
        };
        if (SameText(type, "label")) {
            auto l = std::make_unique<ReportLabel>();
            text(*l);
            keys.push_back("caption");
            l->Caption = Str(o, "caption", "");
            c = std::move(l);
        } else if (SameText(type, "dbText")) {
            auto d = std::make_unique<DBText>();
            text(*d);
            data(*d);
            c = std::move(d);
        } else if (SameText(type, "dbMemo")) {
            auto d = std::make_unique<DBMemo>();
            text(*d);
            data(*d);
            keys.push_back("wrap");
            const std::string wrap = Str(o, "wrap", "words");
            // Only "anywhere" changes the flag. "words" or a missing key leaves the default of the
            // new memo.
            if (SameText(wrap, "anywhere"))
                d->CharWrap = true;
            else if (!SameText(wrap, "words"))
                Fail(where + ".wrap", "\"words\" or \"anywhere\" is expected");
            c = std::move(d);
        } else if (SameText(type, "dbCalc")) {
            auto d = std::make_unique<DBCalc>();
            text(*d);
            data(*d);
            keys.insert(keys.end(), {"calc", "resetGroup"});
            const std::string calc = Str(o, "calc", "sum");
            if (SameText(calc, "sum"))
                d->Calc = CalcType::Sum;
            else if (SameText(calc, "count"))
                d->Calc = CalcType::Count;
            else if (SameText(calc, "average"))
                d->Calc = CalcType::Average;
            else if (SameText(calc, "min"))
                d->Calc = CalcType::Minimum;
            else if (SameText(calc, "max"))
                d->Calc = CalcType::Maximum;
            else
                Fail(where + ".calc", "unknown calculation \"" + calc + "\"");
            // The pointer has to be taken before d is moved into c on the next line, since d is
            // null afterwards. The group is looked up later by ResolveReferences.
            if (o.contains("resetGroup")) resets_.push_back({d.get(), Str(o, "resetGroup", ""), where});
            c = std::move(d);
        } else if (SameText(type, "systemVariable")) {
            auto v = std::make_unique<SystemVariable>();
            text(*v);
            keys.push_back("varType");
            const std::string var = Str(o, "varType", "pageNo");
            static const std::pair<const char*, SystemVarType> types[] = {
                {"printDateTime", SystemVarType::PrintDateTime},
                {"date", SystemVarType::Date},
                {"time", SystemVarType::Time},
                {"pageNo", SystemVarType::PageNo},
                {"pageCount", SystemVarType::PageCount},
                {"pageNoDesc", SystemVarType::PageNoDesc}};
            bool found = false;
            for (const auto& [name, value] : types)
                if (SameText(var, name)) v->VarType = value, found = true;
            if (!found) Fail(where + ".varType", "unknown system variable \"" + var + "\"");
            c = std::move(v);
        } else if (SameText(type, "image")) {
            auto im = std::make_unique<ReportImage>();
            keys.insert(keys.end(), {"stretch", "center", "maintainAspectRatio", "file"});
            im->Stretch = Bool(o, "stretch", false);
            im->Center = Bool(o, "center", false);
            im->MaintainAspectRatio = Bool(o, "maintainAspectRatio", false);
            if (o.contains("file")) {
                // The picture is read while the layout loads, so a missing or undecodable file
                // stops the load. A relative path is resolved against the working directory of the
                // process, not the place of the layout file.
                const QImage picture(QString::fromStdString(Str(o, "file", "")));
                if (picture.isNull())
                    Fail(where + ".file", "cannot read the picture \"" + Str(o, "file", "") + "\"");
                im->SetPicture(picture);
            }
            c = std::move(im);
        } else if (SameText(type, "line")) {
            auto l = std::make_unique<ReportLine>();
            keys.insert(keys.end(), {"position", "weight", "color", "style"});
            const std::string pos = Str(o, "position", "top");
            if (SameText(pos, "top"))
                l->Position = LinePosition::Top;
            else if (SameText(pos, "bottom"))
                l->Position = LinePosition::Bottom;
            else if (SameText(pos, "left"))
                l->Position = LinePosition::Left;
            else if (SameText(pos, "right"))
                l->Position = LinePosition::Right;
            else
                Fail(where + ".position", "unknown line position \"" + pos + "\"");
            l->Weight = Num(o, "weight", l->Weight, where);
            l->Color = Color(o, "color", l->Color, where);
            const std::string style = Str(o, "style", "solid");
            if (SameText(style, "solid"))
                l->Style = Qt::SolidLine;
            else if (SameText(style, "dash"))
                l->Style = Qt::DashLine;
            else if (SameText(style, "dot"))
                l->Style = Qt::DotLine;
            else
                Fail(where + ".style", "unknown line style \"" + style + "\"");
            c = std::move(l);
        } else if (SameText(type, "shape")) {
            auto s = std::make_unique<ReportShape>();
            keys.insert(keys.end(), {"shape", "brushColor", "penColor", "penWidth"});
            const std::string shape = Str(o, "shape", "rectangle");
            if (SameText(shape, "rectangle"))
                s->Shape = ShapeKind::Rectangle;
            else if (SameText(shape, "roundRect"))
                s->Shape = ShapeKind::RoundRect;
            else if (SameText(shape, "ellipse"))
                s->Shape = ShapeKind::Ellipse;
            else
                Fail(where + ".shape", "unknown shape \"" + shape + "\"");
            s->BrushColor = Color(o, "brushColor", s->BrushColor, where);
            s->PenColor = Color(o, "penColor", s->PenColor, where);
            s->PenWidth = Num(o, "penWidth", s->PenWidth, where);
            c = std::move(s);
        } else if (SameText(type, "region")) {
            auto r = std::make_unique<Region>();
            keys.insert(keys.end(), {"stretch", "brushColor", "penColor", "penWidth", "components"});
            r->Stretch = Bool(o, "stretch", true);
            // Falls back to transparent for both colours, so a region is a plain container unless
            // the layout gives it a fill or a border. The shape above keeps its own defaults
            // instead.
            r->BrushColor = Color(o, "brushColor", 0, where);
            r->PenColor = Color(o, "penColor", 0, where);
            r->PenWidth = Num(o, "penWidth", r->PenWidth, where);
            const QJsonArray list = Arr(o, "components", where);
            // Recursion lets regions hold regions, and the path grows along, as in
            // "report.bands[0].components[2].components[0]". The children are inside before the
            // region's own position is set further down, which is why the way its top is set there
            // matters.
            for (int i = 0; i < list.size(); ++i)
                r->Add(LoadComponent(list[i].toObject(), where + ".components[" + std::to_string(i) + "]"));
            c = std::move(r);
        } else if (SameText(type, "subReport")) {
            auto s = std::make_unique<SubReport>();
            keys.push_back("report");
            // The child is only queued here. Its "report" object is mandatory, as Obj fails on a
            // missing key. The pointer is taken before s is moved away on the next line.
            subReports_.push_back({s.get(), Obj(o, "report", where), where + ".report"});
            c = std::move(s);
        } else {
            Fail(where + ".type", "unknown component type \"" + type + "\"");
        }
        // Runs after the type branch because keys is complete only then. As a result, a bad value
        // in a type-specific setting is reported before an unknown key.
        for (auto it = o.begin(); it != o.end(); ++it) {
            bool known = false;
            for (const char* k : keys)
                known |= it.key() == QLatin1String(k);
            if (!known) Fail(where, "unknown setting \"" + it.key().toStdString() + "\"");
        }
        c->Name = Str(o, "name", "");
        c->SetLeftMm(Num(o, "left", 0, where));
        // Not the region's own SetTopMm: what it holds is already placed from the top of the band.
        c->ReportComponent::SetTopMm(Num(o, "top", 0, where));
        // Width takes a number or the exact text "full". With "full" no width is set here, only
        // the flag. Any other text is refused, and a missing key goes to the else branch and gives
        // 0.
        if (o.contains("width") && o["width"].isString()) {
            if (o["width"].toString() != QLatin1String("full"))
                Fail(where + ".width", "a number or \"full\" is expected");
            c->ParentWidth = true;
        } else {
            c->SetWidthMm(Num(o, "width", 0, where));
        }
        c->SetHeightMm(Num(o, "height", 0, where));
        c->Visible = Bool(o, "visible", true);
        // Read as a double and cut to a whole number, so 7.9 is stored as 7.
        c->Tag = static_cast<std::int64_t>(Num(o, "tag", 0, where));
        // Recorded after the object is complete. The address stays valid when ownership passes to
        // the band or region, because only the unique_ptr moves.
        if (o.contains("shiftRelativeTo")) shifts_.push_back({c.get(), Str(o, "shiftRelativeTo", ""), where});
        return c;
    }

public:
    // Child reports are loaded once their parent band holds them (they take its page setup).
    void LoadSubReports()
    {
        while (!subReports_.empty()) {
            // LoadReport adds to subReports_ when a child holds sub-reports of its own, so the
            // loop must run over a separate list or its iterators would be invalidated. Each round
            // handles one level: the sub-reports of the root first, those found inside them next,
            // until a round adds none.
            auto pending = std::move(subReports_);
            // A moved-from vector is only guaranteed to be in a valid state, so it is emptied
            // explicitly before new entries are added.
            subReports_.clear();
            for (auto& [sub, o, at] : pending)
                LoadReport(sub->ChildReport(), o, at, true);
        }
    }

private:
    // A postponed shiftRelativeTo. The pointer does not own the component, and at keeps its path
    // so that a failed lookup can still name the place.
    struct Ref {
        ReportComponent* component;
        std::string name, at;
    };
    // Keeps the concrete type because ResetGroup is assigned through it without a cast.
    struct CalcRef {
        DBCalc* calc;
        std::string name, at;
    };
    // Holds its own QJsonObject, since the one LoadComponent reads from may be a temporary that is
    // gone by the time the child is loaded.
    struct SubRef {
        SubReport* sub;
        QJsonObject o;
        std::string at;
    };
    std::vector<Ref> shifts_;
    std::vector<CalcRef> resets_;
    std::vector<SubRef> subReports_;
};

} // namespace

void LoadReportLayout(Report& report, const std::string& json)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
    // The offset counts bytes of the JSON text, not characters, so letters that take several bytes
    // in UTF-8 move it further along.
    if (error.error != QJsonParseError::NoError)
        throw Exception("Report layout: invalid JSON at offset " + std::to_string(error.offset) + ": " +
                        error.errorString().toStdString());
    // A text such as [1, 2] is valid JSON and passes the parse check, but has no settings to read
    // at the top.
    if (!doc.isObject()) throw Exception("Report layout: the description must be a JSON object");
    Loader loader;
    loader.LoadReport(report, doc.object(), "report", false);
    // The order of these steps is fixed. Loading the children adds further entries to the name
    // lists, so resolving must wait until the last one is in, and Validate then sees a report
    // whose references are set.
    loader.LoadSubReports();
    loader.ResolveReferences(report);
    report.Validate();
}

void LoadReportLayoutFile(Report& report, const std::string& path)
{
    QFile file(QString::fromStdString(path));
    // Opened without text mode, so line ends reach the parser unchanged and a reported offset
    // matches the position in the file.
    if (!file.open(QIODevice::ReadOnly)) throw Exception("Cannot read the report layout \"" + path + "\"");
    LoadReportLayout(report, file.readAll().toStdString());
}

} // namespace zorva
