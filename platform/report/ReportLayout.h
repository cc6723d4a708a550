// The layout description of a report: JSON, loaded by the engine, so a report's settings, bands,
// groups and components are data and handler code only adds behaviour (finding components by name).
//
// Format (every key optional unless marked; lengths in millimetres, font sizes and line weights in
// points; colours "#rrggbb" or "none"; names are matched without regard to letter case). The table
// below is kept out of the formatter's reach (clang-format off), so its columns stay as written.
//
// clang-format off
//   { "name": "ppRelatorio",
//     "pipeline": "ppBDEPipeline1",            pipeline registered with Report::RegisterPipeline
//     "units": "inches",                       units for values set by code: "mm" (default), "inches", "points"
//     "deviceType": "Screen",                  "Screen", "Printer" or "PDF"
//     "pdfFileName": "out.pdf",                the file of the "PDF" device
//     "showPrintDialog": true,
//     "beforePrint": "ppRelatorioBeforePrint", "afterPrint": "...",    handler names (Report::BindHandler)
//     "printerSetup": { "paper": "A4" | "paperWidth": 210, "paperHeight": 297,
//                       "orientation": "portrait" | "landscape",
//                       "margins": { "top": 6.35, "bottom": 6.35, "left": 6.35, "right": 6.35 },
//                       "documentName": "Report", "printerName": "Default", "copies": 1, "duplex": false },
//     "outline": { "enabled": true, "visible": true },      a viewer's outline of pages and group starts
//     "thumbnails": { "enabled": true, "visible": true },   a viewer's page thumbnails
//     "textSearch": { "enabled": true, "defaultText": "" }, a viewer's find field (the text suggested)
//     "bands": [ BAND, ... ],                  types "title", "header", "detail", "summary", "footer"
//     "groups": [ GROUP, ... ] }               outermost first
//
//   BAND:  { "type": "detail", "name": "ppDetailBand1", "height": 10.3,
//            "printHeight": "static" | "dynamic", "visible": true,
//            "beforePrint": "handler", "afterPrint": "handler", "components": [ COMPONENT, ... ] }
//   GROUP: { "name": "ppGroup1", "breakName": "FIELD", "newPage": false, "keepTogether": false,
//            "reprintOnSubsequentPage": true, "outlineField": "FIELD" (names the group's outline node;
//            default the break field), "header": BAND, "footer": BAND }   (band types implied)
//
//   COMPONENT: { "type": T, "name": "...", "left": 0, "top": 0, "width": 10 | "full", "height": 4,
//                "visible": true, "tag": 0, "shiftRelativeTo": "name of a component of the same band" }
//   T = "label"          "caption"
//       "dbText"         "pipeline" (default: the report's), "field"
//       "dbMemo"         "pipeline", "field", "stretch": true, "wrap": "words" | "anywhere"
//       "dbCalc"         "pipeline", "field", "calc": "sum" | "count" | "average" | "min" | "max",
//                        "resetGroup": "group name"
//       "systemVariable" "varType": "printDateTime" | "date" | "time" | "pageNo" | "pageCount" | "pageNoDesc"
//     text components also take "font": { "name": "Arial", "size": 8, "bold", "italic", "underline",
//       "color" }, "alignment": "left" | "right" | "center", "autoSize", "wordWrap", "stretch",
//       "displayFormat": "#,0.00;(#,0.00)", "backgroundColor"
//       "image"          "stretch", "center", "maintainAspectRatio", "file" (path of a picture to load)
//       "line"           "position": "top" | "bottom" | "left" | "right", "weight": 0.75, "color",
//                        "style": "solid" | "dash" | "dot"
//       "shape"          "shape": "rectangle" | "roundRect" | "ellipse", "brushColor", "penColor", "penWidth"
//       "region"         "stretch": true, "brushColor", "penColor", "penWidth", "components": [ ... ]
//                        (positions of the components inside are from the top of the band)
//       "subReport"      "report": { a report: "name", "pipeline", "bands", "groups" }
//                        (the parent's page setup)
// clang-format on
//
// Unknown keys are refused, so a misspelt setting is an error instead of a silent default.
#pragma once

#include <string>

namespace zorva {

class Report;

// Loads the description into `report` (normally empty): its settings, bands, groups and components.
// Exception naming the place of the first error ("bands[1].components[4]: ...").
void LoadReportLayout(Report& report, const std::string& json);
void LoadReportLayoutFile(Report& report, const std::string& path);

} // namespace zorva
