// The window description of the report window: every component with its settings, and the binding
// of the handlers. Nothing here runs a query.
#include "src/report/u_Relatorio_Conferencia_Nota_Entrada.h"

#include "src/data/ModuleFormat.h"
#include "src/forms/Glyphs.h"
#include "src/host/Library.h"
#include "src/report/u_Relatorio_Conferencia_Nota_Entrada_Texts.h"

namespace sup055 {

using namespace zorva;

namespace {

// A caption label right-aligned against the field that starts at `fieldLeft`.
Label* CaptionLabel(QWidget* form, const char* name, const QString& caption, int fieldLeft, int top)
{
    // The label runs from the window's left edge to 4 pixels before the field, so captions of
    // different length end at the same place: for a field at 91 the width is 87. Callers pass a
    // top 4 below the field's, which centres 13 pixels in a height of 21, as with 54 and 50.
    auto* label = new Label(form, name, caption);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setGeometry(0, top, fieldLeft - 4, 13);
    return label;
}

// A name label beside a code field: fixed width 272, bold, navy.
Label* NameLabel(QWidget* form, const char* name, const QString& caption, int left, int top)
{
    // The fixed width leaves room for longer names than the starting text: from 199 the label ends
    // at 471, inside the client width of 482.
    auto* label = new Label(form, name, caption);
    label->setGeometry(left, top, 272, 13);
    label->setFont(WindowFont(11, true));
    SetFontColor(label, QColor(0, 0, 128));
    return label;
}

// A whole-number code field: no decimals, shown as "0", right-aligned, blank while zero.
CurrencyEdit* CodeField(QWidget* form, const char* name, int left, int top)
{
    // The format is handed over by address, so the object behind ModuleFormat has to live as long
    // as the field.
    auto* edit = new CurrencyEdit(form, name);
    edit->SetFormatSettings(&ModuleFormat());
    edit->SetDecimalPlaces(0);
    edit->SetDisplayFormat("0");
    edit->SetZeroEmpty(true);
    edit->SetAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edit->setGeometry(left, top, 81, 21);
    return edit;
}

// A flat 21 x 21 lookup button with the search picture.
SpeedButton* LookupButton(QWidget* form, const char* name, int left, int top)
{
    auto* button = new SpeedButton(form, name);
    button->setGeometry(left, top, 21, 21);
    button->SetGlyph(Glyph(GlyphKind::Lookup));
    return button;
}

} // namespace

// Creates the filter controls first, then binds their handlers, and sets up the report's
// components last. The control members are plain pointers without initial values, so no handler
// may run before this body has filled them.
TF_Relatorio_Conferencia_Nota_Entrada::TF_Relatorio_Conferencia_Nota_Entrada(QWidget* owner)
    : TF_Print_Form(owner)
{
    SetName("F_Relatorio_Conferencia_Nota_Entrada");
    SetCaption(QStringLiteral("Notas Entrada"));
    SetClientSize(482, 211);

    // ---- Filters ----
    Label8 = CaptionLabel(this, "Label8", QStringLiteral("Empresa"), 91, 54);
    DBLookupComboBox1 = new DBLookupComboBox(this, "DBLookupComboBox1");
    DBLookupComboBox1->setGeometry(91, 50, 289, 21);
    // Both names must be columns returned by the text of Q_Empresa: the first identifies the
    // company, the second is what the user sees.
    DBLookupComboBox1->KeyField = "CODIGO_EMPRESA";
    DBLookupComboBox1->ListField = "RAZAO_SOCIAL";

    Label2 = CaptionLabel(this, "Label2", QStringLiteral("Fornecedor"), 91, 76);
    // The row fits together by numbers: the field covers 91 to 172, the button 176 to 197, and the
    // name label starts at 199. Changing the width in CodeField means moving the buttons and name
    // labels of all three rows.
    Edit1 = CodeField(this, "Edit1", 91, 72);
    b_fornecedor = LookupButton(this, "b_fornecedor", 176, 73);
    b_fornecedor->SetHint(QStringLiteral("Pesquisa fornecedores (F3)"));
    // The starting text agrees with the blank code field beside it, where zero stands for no
    // restriction.
    Label3 = NameLabel(this, "Label3", QStringLiteral("< Todos >"), 199, 75);

    Label6 = CaptionLabel(this, "Label6", QStringLiteral("Categoria"), 91, 98);
    // Edit3 is the category and sits above Edit2, the invoice; the numbers do not follow the order
    // on screen.
    Edit3 = CodeField(this, "Edit3", 91, 94);
    SpeedButton1 = LookupButton(this, "SpeedButton1", 175, 95);
    SpeedButton1->SetHint(QStringLiteral("Pesquisa categorias (F3)"));
    Label7 = NameLabel(this, "Label7", QStringLiteral("< Todas >"), 199, 97);

    Label4 = CaptionLabel(this, "Label4", QStringLiteral("Nota"), 91, 121);
    Edit2 = CodeField(this, "Edit2", 91, 117);
    b_nota = LookupButton(this, "b_nota", 176, 117);
    b_nota->SetHint(QStringLiteral("Pesquisa notas de entrada (F3)"));
    Label5 = NameLabel(this, "Label5", QStringLiteral("< Todas >"), 199, 119);

    Label1 = CaptionLabel(this, "Label1", QStringLiteral("Período"), 91, 144);
    DateEdit1 = new DateEdit(this, "DateEdit1");
    DateEdit1->setGeometry(91, 140, 106, 21);
    DateEdit2 = new DateEdit(this, "DateEdit2");
    DateEdit2->setGeometry(211, 140, 106, 21);

    CheckBox1 = new CheckBox(this, "CheckBox1", QStringLiteral("Imprimir notas sem itens"));
    CheckBox1->setGeometry(91, 166, 154, 17);
    CheckBox1->SetChecked(false);

    // Each call places its second control right after the first, so the pairs must form one chain
    // in this order. Without them focus would follow the order of creation, which includes the
    // lookup buttons.
    QWidget::setTabOrder(DBLookupComboBox1, Edit1);
    QWidget::setTabOrder(Edit1, Edit3);
    QWidget::setTabOrder(Edit3, Edit2);
    QWidget::setTabOrder(Edit2, DateEdit1);
    QWidget::setTabOrder(DateEdit1, DateEdit2);
    QWidget::setTabOrder(DateEdit2, CheckBox1);

    Q_Empresa.SetDatabaseName("Data_Base");
    Q_Empresa.Format = &ModuleFormat();
    Q_Empresa.SQL().SetText(texts::Q_Empresa);
    // DSEmpresa was tied to Q_Empresa by its initializer in the class, so its dataset can be
    // attached here while the query is still closed.
    DBLookupComboBox1->SetListSource(DSEmpresa.DataSet);

    // ---- Filter handlers ----
    OnShow = [this](QObject* s) { FormShow(s); };
    // The handlers capture the window itself, which is sound because the controls are its children
    // and do not outlive it.
    b_fornecedor->OnClick = [this](QObject* s) { b_fornecedorClick(s); };
    SpeedButton1->OnClick = [this](QObject* s) { SpeedButton1Click(s); };
    b_nota->OnClick = [this](QObject* s) { b_notaClick(s); };
    Edit1->OnExit = [this](QObject* s) { Edit1Exit(s); };
    Edit3->OnExit = [this](QObject* s) { Edit3Exit(s); };
    Edit2->OnExit = [this](QObject* s) { Edit2Exit(s); };
    // The key is passed by reference, so a handler can change it for the code that called it.
    Edit1->OnKeyDown = [this](QObject* s, int& k, Qt::KeyboardModifiers m) { Edit1KeyDown(s, k, m); };
    Edit3->OnKeyDown = [this](QObject* s, int& k, Qt::KeyboardModifiers m) { Edit3KeyDown(s, k, m); };
    Edit2->OnKeyDown = [this](QObject* s, int& k, Qt::KeyboardModifiers m) { Edit2KeyDown(s, k, m); };

    // ---- The report ----
    CreateReportComponents();
}

// The comparison matters when another window has since been stored in the module's reference:
// closing the older one must then leave that reference alone.
TF_Relatorio_Conferencia_Nota_Entrada::~TF_Relatorio_Conferencia_Nota_Entrada()
{
    // The module's reference never outlives the window it names (a modeless window the user closed).
    if (F_Relatorio_Conferencia_Nota_Entrada == this) F_Relatorio_Conferencia_Nota_Entrada = nullptr;
}

} // namespace sup055
