// The report run driven through the window's buttons, as a user drives it: the validation table, the
// header texts, the preview (released and the data closed however it ends), the print through the
// print dialog to a PDF read back with pdftotext, and a database failure in the middle of the pages.
#include "ReportRunFixture.h"

#include "platform/core/Exceptions.h"
#include "platform/db/Driver.h"
#include "platform/report/ReportProgressForm.h"
#include "src/forms/U_Preview.h"
#include "tests/ui/UiTestSupport.h"

#include <QDir>
#include <QFile>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace sup055;
using namespace sup055::test;
using zorva::ModalRequest;
using zorva::test::Caught;

namespace {

// What the preview showed while it was open.
struct Previewed {
    int shown = 0;
    std::vector<std::shared_ptr<const zorva::ReportPage>> pages;
};

class ReportRun : public ReportFixture {
protected:
    void SetUp() override
    {
        ReportFixture::SetUp();
        Insert("ZORVA_RH.FUNCIONARIO",
               {{"CODIGO_FUNCIONARIO", Value(1)}, {"NOME", Value("ANA")}, {"USERNAME", Value("ANA")}});
        Insert("ZORVA_RH.FUNCIONARIO_EMPRESA",
               {{"CODIGO_FUNCIONARIO", Value(1)}, {"CODIGO_EMPRESA", Value(1)}});
        zorva::test::ShowActive(window);
    }

    // Answers the modal requests of a run: message boxes are recorded and closed, the preview is
    // read page by page once generated and then closed, the print dialog prints to `pdf`.
    std::function<int(ModalRequest&)> Answers()
    {
        return [this](ModalRequest& r) -> int {
            if (r.kind == ModalRequest::Kind::Message) {
                messages.push_back(r.Text.toStdString());
                types.push_back(r.Type);
                return zorva::mrOk;
            }
            if (r.kind == ModalRequest::Kind::Dialog) {
                auto* dialog = qobject_cast<QPrintDialog*>(r.Window);
                if (!dialog || pdf.isEmpty()) return QDialog::Rejected;
                dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
                dialog->printer()->setOutputFileName(pdf);
                return QDialog::Accepted;
            }
            auto* preview = qobject_cast<TF_Preview*>(r.Window);
            if (!preview) return r.RunDefault ? r.RunDefault() : zorva::mrOk;
            ++previewed.shown;
            EXPECT_EQ(preview, F_Preview);
            const int handled = zorva::Application::Instance().HandledCount();
            QTimer::singleShot(0, preview, [this, preview, handled] {
                // The pages are generated when the page field first takes the focus; a failure
                // reaches the application's handler instead.
                if (QTest::qWaitFor([preview, handled] {
                        return preview->IsExecuted() ||
                               zorva::Application::Instance().HandledCount() > handled;
                    })) {
                    auto& device = preview->ppViewer1->Device();
                    for (int p = 1; p <= device.PageCount(); ++p)
                        previewed.pages.push_back(device.Page(p));
                }
                preview->Close();
            });
            return r.RunDefault();
        };
    }

    void Period(const char* from, const char* to)
    {
        window->DateEdit1->SetText(QString::fromUtf8(from));
        window->DateEdit2->SetText(QString::fromUtf8(to));
    }
    // Clicks the button as the user does and lets the released preview go.
    void Click(zorva::SpeedButton* button)
    {
        zorva::ScopedModalHook hook(Answers());
        zorva::test::ClickOn(button);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::string PreviewText(size_t page)
    {
        return page < previewed.pages.size() ? previewed.pages[page]->PlainText() : std::string();
    }
    std::string Header(const char* name)
    {
        return window->ppRelatorio->Component<zorva::ReportLabel>(name).Caption;
    }

    std::vector<std::string> messages;
    std::vector<zorva::MsgDlgType> types;
    Previewed previewed;
    QString pdf;
};

TEST_F(ReportRun, RefusedFiltersShowTheirMessageFocusTheFieldAndTouchNothing)
{
    struct Case {
        const char *from, *to;
        int supplier;
        double invoice;
        int category;
        const char* message;
        const char* focus;
    };
    const Case cases[] = {
        {"  /  /    ", "31/03/2024", 0, 0, 0, "Período inicial e/ou final inválido", "DateEdit1"},
        {"01/03/2024", "  /  /    ", 0, 0, 0, "Período inicial e/ou final inválido", "DateEdit1"},
        {"10/03/2024", "09/03/2024", 0, 0, 0, "Período inicial não pode ser maior que o final", "DateEdit1"},
        {"01/03/2024", "31/03/2024", 999, 0, 0, "Fornecedor inexistente !", "Edit1"},
        // 1002 exists, but for supplier 200 only.
        {"01/03/2024", "31/03/2024", 100, 1002, 0, "Nota inexistente !", "Edit2"},
        {"01/03/2024", "31/03/2024", 0, 0, 9, "Categoria inexistente !", "Edit3"},
    };
    Caught caught;
    const std::string before = window->Q_Relatorio->SQL().Text();
    for (const Case& c : cases) {
        messages.clear();
        types.clear();
        Period(c.from, c.to);
        window->Edit1->SetValue(c.supplier);
        window->Edit2->SetValue(c.invoice);
        window->Edit3->SetValue(c.category);
        window->CheckBox1->SetChecked(true);
        window->SetActiveControl(window->CheckBox1);
        Click(window->B_Visualiza);
        ASSERT_EQ(messages.size(), 1u) << c.message;
        EXPECT_EQ(messages[0], c.message);
        EXPECT_EQ(types[0], zorva::mtError);
        ASSERT_NE(QApplication::focusWidget(), nullptr) << c.message;
        EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), c.focus) << c.message;
        EXPECT_EQ(previewed.shown, 0) << c.message;
        EXPECT_FALSE(window->Q_Relatorio->Active()) << c.message;
        EXPECT_EQ(window->Q_Relatorio->SQL().Text(), before) << c.message; // not even the text chosen
    }
    EXPECT_TRUE(caught.messages.empty()); // the silent abort reaches no handler
}

TEST_F(ReportRun, ThePreviewShowsTheReportWithTheFilterTextsAndIsReleasedAfterwards)
{
    Caught caught;
    Period("11/03/2024", "11/03/2024"); // start and end equal: that one day
    // A supplier typed and the button pressed without leaving the field: its name is fetched first.
    window->SetActiveControl(window->Edit1);
    zorva::test::TypeText("200");
    Click(window->B_Visualiza);
    EXPECT_TRUE(caught.messages.empty());
    ASSERT_EQ(previewed.shown, 1);
    ASSERT_EQ(previewed.pages.size(), 1u);
    const std::string page = PreviewText(0);
    EXPECT_NE(page.find("1002"), std::string::npos);
    EXPECT_NE(page.find("BETA COMERCIO SA\n"), std::string::npos); // the header's supplier text
    EXPECT_EQ(Header("ppLabel3"), "BETA COMERCIO SA");
    EXPECT_EQ(Header("ppLabel4"), "< Todas >");
    EXPECT_EQ(Header("ppLabel5"), "< Todas >");
    EXPECT_EQ(Header("ppLabel6"), "11/03/2024 a 11/03/2024");
    EXPECT_EQ(Header("ppLabel2"), window->DBLookupComboBox1->Text().toStdString());
    EXPECT_EQ(F_Preview, nullptr);
    EXPECT_FALSE(window->Q_Relatorio->Active());
}

TEST_F(ReportRun, AChosenInvoiceLeavesTheInvoiceTextEmptyAndAnotherPeriodGivesABlankPage)
{
    Caught caught;
    Period("01/01/2024", "31/01/2024");
    window->SetActiveControl(window->Edit2);
    zorva::test::TypeText("1001"); // exists, but entered in March
    Click(window->B_Visualiza);
    EXPECT_TRUE(caught.messages.empty());
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(Header("ppLabel5"), "");
    ASSERT_EQ(previewed.pages.size(), 1u);
    EXPECT_TRUE(previewed.pages[0]->IsBlank());
}

TEST_F(ReportRun, WithoutItemsTheCheckBoxChoosesTheOtherText)
{
    Period("13/03/2024", "13/03/2024");
    Click(window->B_Visualiza);
    EXPECT_TRUE(previewed.pages.at(0)->IsBlank()); // 1004 has no items
    window->CheckBox1->SetChecked(true);
    Click(window->B_Visualiza);
    ASSERT_EQ(previewed.pages.size(), 2u);
    EXPECT_NE(PreviewText(1).find("1004"), std::string::npos);
    EXPECT_EQ(window->Q_Relatorio->SQL().Text(), window->Q_RelatorioSemItens->SQL().Text());
}

TEST_F(ReportRun, PrintGoesThroughThePrintDialogAndThePdfReadsInOrder)
{
    QTemporaryDir out;
    pdf = out.filePath(QStringLiteral("conferencia.pdf"));
    Period("01/03/2024", "31/03/2024");
    Caught caught;
    Click(window->B_Imprime);
    EXPECT_TRUE(caught.messages.empty());
    EXPECT_EQ(previewed.shown, 0);
    EXPECT_FALSE(window->Q_Relatorio->Active());
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QStringList pages = QString::fromUtf8(text.readAllStandardOutput()).split(QChar('\f'));
    ASSERT_GE(pages.size(), 8);
    // Each page in reading order: the header, the invoice's heading, its lines, the footer.
    auto inOrder = [&](int page, std::initializer_list<const char*> texts) {
        const QString& t = pages[page - 1];
        qsizetype at = 0;
        for (const char* s : texts) {
            const qsizetype found = t.indexOf(QString::fromUtf8(s), at);
            EXPECT_GE(found, 0) << "page " << page << ": \"" << s << "\" in order";
            if (found >= 0) at = found;
        }
    };
    inOrder(1, {"Conferência Notas Entrada", "01/03/2024 a 31/03/2024", "SUP055", "ALFA INSUMOS LTDA",
                "7 - FAZENDA BOA VISTA - UBERABA/MG", "1001", "300,00", "Tributações", "CFOP 1102", "18,00 %",
                "CFOP 2102", "Ordem Compra", "5000001", "ARRUELA", "000123 - TRATOR", "PARAFUSO", "Página"});
    inOrder(2, {"Total", "6,00", "300,00", "Distribuição Financeira", "2024001 - CONTA INSUMOS", "200,00"});
    inOrder(3,
            {"BETA COMERCIO SA", "1002", "(80,00)", "MATERIAL 11", "(1,00)", "(80,00)", "-1,00", "-80,00"});
    inOrder(4, {"1003", "MATERIAL 12", "MATERIAL 13"});
    inOrder(8, {"BETA COMERCIO SA", "Propriedade:", "1005", "MATERIAL 50"});
}

// "&Imprime" runs the job under the progress window: Esc there ends it, a file already at the chosen
// path stays as it was and nothing else is left beside it; printed again without a cancel, the file
// is the whole report.
TEST_F(ReportRun, EscInTheProgressWindowEndsThePrintAndLeavesTheChosenFileAsItWas)
{
    QTemporaryDir out;
    pdf = out.filePath(QStringLiteral("conferencia.pdf"));
    {
        QFile old(pdf);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("%PDF-1.4 fevereiro");
    }
    Period("01/03/2024", "31/03/2024");
    int shown = 0;
    bool escape = true;
    QStringList pages;
    const auto answers = Answers();
    auto run = [&] {
        zorva::ScopedModalHook hook([&](ModalRequest& r) -> int {
            auto* progress = qobject_cast<zorva::ReportProgressForm*>(r.Window);
            if (!progress) return answers(r);
            ++shown;
            EXPECT_EQ(progress->windowModality(), Qt::ApplicationModal);
            QTimer::singleShot(0, progress, [&, progress] {
                // The user presses Esc as soon as the window is there.
                pages << progress->L_Pagina->text();
                if (escape) QTest::keyClick(progress, Qt::Key_Escape);
            });
            return r.RunDefault();
        });
        zorva::test::ClickOn(window->B_Imprime);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    Caught caught;
    run();
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(caught.messages.empty()); // a cancel is no error
    EXPECT_TRUE(messages.empty());
    QFile old(pdf);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("%PDF-1.4 fevereiro"));
    old.close();
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList{QStringLiteral("conferencia.pdf")});
    EXPECT_FALSE(window->Q_Relatorio->Active());

    escape = false;
    run();
    EXPECT_EQ(shown, 2);
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    ASSERT_TRUE(info.waitForFinished(30000));
    const QString text = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Pages:\\s+8\\b")))) << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Title:\\s+Conferência Notas Entrada"))));
}

TEST_F(ReportRun, AFailedPrintLeavesTheDataOpenUntilTheNextRun)
{
    QTemporaryDir out;
    pdf = out.filePath(QStringLiteral("missing-folder/conferencia.pdf")); // the printer cannot start
    Period("11/03/2024", "11/03/2024");
    {
        Caught caught;
        Click(window->B_Imprime);
        ASSERT_EQ(caught.messages.size(), 1u);
        EXPECT_NE(caught.messages[0].find("missing-folder"), std::string::npos) << caught.messages[0];
    }
    EXPECT_TRUE(window->Q_Relatorio->Active());
    // The next run starts by closing it, then previews normally.
    pdf.clear();
    Caught caught;
    Click(window->B_Visualiza);
    EXPECT_TRUE(caught.messages.empty());
    ASSERT_EQ(previewed.pages.size(), 1u);
    EXPECT_NE(PreviewText(0).find("1002"), std::string::npos);
    EXPECT_FALSE(window->Q_Relatorio->Active());
}

// A connection that passes everything to the host's and fails the Nth execution of the statements
// whose text contains `marker`, as a server that drops the request would.
class FailingConnection : public zorva::Connection {
public:
    explicit FailingConnection(zorva::Connection& inner) : inner_(inner) { SessionName = inner.SessionName; }
    std::string marker;
    int failOn = 0;
    int seen = 0;

    std::unique_ptr<zorva::Statement> Prepare(const std::string& sql) override
    {
        return std::make_unique<Statement>(*this, inner_.Prepare(sql), sql);
    }
    bool IsOpen() const override { return inner_.IsOpen(); }
    void Close() override {}
    std::string UserName() const override { return inner_.UserName(); }

private:
    class Statement : public zorva::Statement {
    public:
        Statement(FailingConnection& c, std::unique_ptr<zorva::Statement> s, std::string sql)
            : c_(c), s_(std::move(s)), sql_(std::move(sql))
        {
        }
        const std::vector<std::string>& ParamNames() const override { return s_->ParamNames(); }
        void Bind(std::string_view n, const Value& v, zorva::BindType t) override { s_->Bind(n, v, t); }
        void Execute() override
        {
            if (!c_.marker.empty() && sql_.find(c_.marker) != std::string::npos && ++c_.seen == c_.failOn)
                throw zorva::EDatabaseError("ORA-03113: end-of-file on communication channel", 3113);
            s_->Execute();
        }
        int ColumnCount() const override { return s_->ColumnCount(); }
        const zorva::ColumnInfo& Column(int i) const override { return s_->Column(i); }
        bool Fetch(std::vector<Value>& row) override { return s_->Fetch(row); }
        std::int64_t RowsAffected() const override { return s_->RowsAffected(); }
        void Reset() override { s_->Reset(); }

    private:
        FailingConnection& c_;
        std::unique_ptr<zorva::Statement> s_;
        std::string sql_;
    };
    zorva::Connection& inner_;
};

TEST_F(ReportRun, AnAuxiliaryQueryFailingMidReportEndsThePagesAndTheNextRunIsWhole)
{
    FailingConnection failing(*host.Handle());
    DataModule_Library->Database1.SetHandle(&failing);
    struct Case {
        const char* query;
        const char* marker;
    };
    for (const Case& c :
         {Case{"configuration", "FROM ZORVA.CONFIG_ZORVA"}, Case{"distribution", "\"Valor\"\n"},
          Case{"tax summary", "DESC_CFOP"}, Case{"cost objects", "\"Valor do Empenho\""}}) {
        Period("01/03/2024", "31/03/2024");
        failing.marker = c.marker;
        failing.seen = 0;
        failing.failOn = 2; // the second invoice (or item line)
        previewed = {};
        {
            Caught caught;
            Click(window->B_Visualiza);
            ASSERT_EQ(caught.messages.size(), 1u) << c.query;
            EXPECT_NE(caught.messages[0].find("ORA-03113"), std::string::npos) << c.query;
        }
        EXPECT_EQ(previewed.shown, 1) << c.query;
        EXPECT_LT(previewed.pages.size(), 8u) << c.query;
        EXPECT_EQ(F_Preview, nullptr) << c.query;
        EXPECT_FALSE(window->Q_Relatorio->Active()) << c.query;
        EXPECT_FALSE(window->ppRelatorio->Printing()) << c.query;

        // The same window runs the next report normally.
        failing.marker.clear();
        previewed = {};
        Caught caught;
        Click(window->B_Visualiza);
        EXPECT_TRUE(caught.messages.empty()) << c.query;
        EXPECT_EQ(previewed.pages.size(), 8u) << c.query;
    }
    DataModule_Library->Database1.SetHandle(nullptr);
}

} // namespace
