// Helpers of the report tests: reports described in the engine's layout format over rows in memory,
// generated into the report's own page cache and read back as data.
#pragma once

#include "platform/report/DataPipeline.h"
#include "platform/report/Report.h"
#include "platform/report/ReportDevices.h"
#include "platform/report/ReportLayout.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zorva::test {

class ReportFixture : public ::testing::Test {
protected:
    // Loads `json` into a new report over `rows` registered as pipeline "main".
    Report& Load(const std::string& json)
    {
        report = std::make_unique<Report>();
        report->RegisterPipeline("main", &rows);
        LoadReportLayout(*report, json);
        return *report;
    }

    // Generates into the page cache and returns it.
    ScreenDevice& Generate()
    {
        report->DeviceType = "Screen";
        report->Print();
        return report->PageCache();
    }

    std::vector<std::string> TextsOf(int pageNo)
    {
        std::vector<std::string> out;
        for (const auto& item : report->PageCache().Page(pageNo)->TextItems())
            out.push_back(item.Text);
        return out;
    }

    // Every item of the page whose text equals `text`.
    std::vector<PageText> Find(int pageNo, const std::string& text)
    {
        std::vector<PageText> out;
        for (const auto& item : report->PageCache().Page(pageNo)->TextItems())
            if (item.Text == text) out.push_back(item);
        return out;
    }

    // The one item whose text equals `text` (a failure when there are none or several).
    PageText One(int pageNo, const std::string& text)
    {
        const auto found = Find(pageNo, text);
        EXPECT_EQ(found.size(), 1u) << "\"" << text << "\" on page " << pageNo;
        return found.empty() ? PageText{text, -1, -1, 0, 0, 0} : found.front();
    }

    RowsPipeline rows{"main"};
    std::unique_ptr<Report> report;
};

// A4 portrait, margins 10 mm: 277 mm between the margins.
inline std::string A4Setup()
{
    return R"("printerSetup": {"paper": "A4", "margins": {"top": 10, "bottom": 10, "left": 10, "right": 10}})";
}

} // namespace zorva::test
