// The option forms of the tool pane, each alone in a frame with a document:
// their controls, what a change does to the document's settings, option
// records and "Config.dat", the slider of the progressive meshes and the
// choice of the reduction method.
#include <afxcmn.h>
#include <afxdesktop.h>
#include <afxext.h>
#include <cmesh_options_form.h>
#include <configfile.h>
#include <d3dx8shape.h>
#include <document_manager.h>
#include <dx_doc.h>
#include <dxmesh.h>
#include <dxpmeshframe.h>
#include <dxwindoweddevice.h>
#include <gtest/gtest.h>
#include <lights_form_view.h>
#include <main_frame.h>
#include <pmesh_options_form.h>
#include <reduction_methods_form.h>
#include <reduction_options_form.h>
#include <resource.h>
#include <vorever.h>
#include <vorever_dll.h>
#include <xfiletemplates.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QSlider>

#include <cstdio>
#include <map>
#include <memory>
#include <string>


#include "program_test.h"
#include "scoped_resources.h"
#include "settings_file.h"
#include "window_clicks.h"

namespace {

using window_clicks::Type;

// Resource id of the plain host frame; m_title registers the string that LoadFrame needs under it.
constexpr UINT kHostFrame = 9500;

// The checks that follow each Click rely on the form's handlers having run by the time click()
// returns.
void Click(CWnd* button) { qobject_cast<QAbstractButton*>(button->GetWidget())->click(); }

void StepUp(CWnd* spin, int times = 1) {
  // Each stepUp acts as one press on the up-down's arrow, so the form's delta handler runs once
  // for each time.
  for (int at = 0; at < times; ++at) qobject_cast<QAbstractSpinBox*>(spin->GetWidget())->stepUp();
}

// The settings file as it stands in the program folder.
CONFIGFILE SavedConfig() {
  CONFIGFILE config;
  // A failed read is recorded as a non-fatal failure, and the default-constructed record is then
  // returned.
  EXPECT_TRUE(ReadConfigFile(config));
  return config;
}

// The main frame as the host makes it, a document, and a plain frame that
// holds one form of the document.
class OptionFormsTest : public ProgramTest {
 protected:
  // Default settings are loaded into the new document, so each test starts from the same values
  // whatever the saved file holds; the tests rely on this, for example a face area factor of 10
  // and a normal angle of 6.
  void SetUp() override {
    StartProgram();
    m_document = new CDXDoc;
    ASSERT_TRUE(m_document->OnNewDocument());
    CONFIGFILE defaults;
    SetDefaultConfigData(defaults);
    m_document->SetConfig(&defaults);
    m_host = new CFrameWnd;
    ASSERT_TRUE(m_host->LoadFrame(kHostFrame));
  }
  // The host frame and its views go before the document closes; the null checks cover a SetUp that
  // stopped partway through.
  void TearDown() override {
    if (m_host) m_host->DestroyWindow();
    if (m_document) m_document->OnCloseDocument();
    StopProgram();
  }
  const CScopedString m_title{kHostFrame, "Forms"};
  // A form of viewClass on the document, initialised as the frame would.
  CView* MakeView(CRuntimeClass* viewClass) {
    // Only the view class and the document are filled in, so CreateView creates a pane that
    // belongs to m_document inside the host frame.
    CCreateContext context;
    context.m_pNewViewClass = viewClass;
    context.m_pCurrentDoc = m_document;
    auto* view = DYNAMIC_DOWNCAST(CView, m_host->CreateView(&context));
    // The frame's own initial update would call this; without it the form's controls would not be
    // filled from the document's settings.
    if (view) view->OnInitialUpdate();
    // Null when creation fails or the created window is not a CView; callers assert on this.
    return view;
  }

  CDXDoc* m_document = nullptr;
  CFrameWnd* m_host = nullptr;
};

TEST_F(OptionFormsTest, EachFormHasItsControlsAtTheirIdsWithTheirCaptions) {
  struct Control {
    int id;
    const char* caption;
  };
  // A caption of null checks only that the control exists; an ASSERT inside the lambda ends only
  // the lambda's current call.
  auto check = [](CWnd* form, std::initializer_list<Control> controls) {
    ASSERT_NE(form, nullptr);
    for (const Control& control : controls) {
      CWnd* item = form->GetDlgItem(control.id);
      ASSERT_NE(item, nullptr) << control.id;
      if (control.caption) {
        EXPECT_STREQ(item->GetWindowTextString(), control.caption) << control.id;
      }
    }
  };
  check(static_cast<CCMeshOptionsFormView*>(MakeView(RUNTIME_CLASS(CCMeshOptionsFormView))), {{IDC_REDUCTION_PERCENT, nullptr},
                                             {IDC_SPIN_REDUCTION_PERCENT, nullptr},
                                             {IDC_ALLOW_MIDPOINT, "Can create new vertices"},
                                             {IDC_MAX_NORMAL_ANGLE, nullptr},
                                             {IDC_SPIN_FACE_AREA_FACTOR, nullptr},
                                             {IDC_RESET_OPTIONS, "&Reset"}});
  check(static_cast<CPMeshOptionsFormView*>(MakeView(RUNTIME_CLASS(CPMeshOptionsFormView))), {{IDC_SIMPLIFY_FACES, "Mesh faces"},
                                             {IDC_SIMPLIFY_VERTICES, "Mesh vertices"},
                                             {IDC_WEIGHT_POSITION, "1"},
                                             {IDC_WEIGHT_DIFFUSE, "0"},
                                             {IDC_SPIN_WEIGHT_TEXTURE, nullptr},
                                             {IDC_RESET_OPTIONS, "&Reset"}});
  check(static_cast<CReductionMethodsFormView*>(MakeView(RUNTIME_CLASS(CReductionMethodsFormView))), {{IDC_METHOD_PMESH, "Progressive mesh"},
                                                 {IDC_METHOD_CMESH, "Connectivity mesh"},
                                                 {IDC_PMESH_COMBO, nullptr},
                                                 {IDC_PERCENT_SLIDER, nullptr},
                                                 {IDC_VOLUME_CHECK, "Max delta bounding box %"},
                                                 {IDC_AREA_CHECK, "Max delta surface area %"},
                                                 {IDC_APPLY_PMESH_DISPLAY, "&Apply"},
                                                 {IDC_SHADING_GOURAUD, "Gouraud"},
                                                 {IDC_FILLING_WIREFRAME, "Wireframe"},
                                                 {IDC_SHOW_ACTIVE_EDGES, "Show active edges"},
                                                 {IDC_RESET_DISPLAY_OPTIONS, "&Reset"}});
  check(static_cast<CReductionOptionsFormView*>(MakeView(RUNTIME_CLASS(CReductionOptionsFormView))), {{IDC_SHOW_REMOVED_VERTICES, "Show removed vertices"},
                                                 {IDC_COLOR_NEW_TRIANGLES, "Color new triangles"},
                                                 {IDC_SAMPLE_CREATED_TRIANGLES, nullptr},
                                                 {IDC_SHADING_FLAT, "Flat"}});
  // Each form told the document it is there.
  EXPECT_NE(m_document->GetCMeshOptionsFormView(), nullptr);
  EXPECT_NE(m_document->GetPMeshOptionsFormView(), nullptr);
  EXPECT_NE(m_document->GetReductionMethodsFormView(), nullptr);
  EXPECT_NE(m_document->GetReductionOptionsFormView(), nullptr);
}

TEST_F(OptionFormsTest, ATolerancesEditReachesTheSettingsTheOptionRecordsAndTheFileAsItIsTyped) {
  // A tolerances form on the document, which starts from the default settings loaded in SetUp.
  auto* form = static_cast<CCMeshOptionsFormView*>(MakeView(RUNTIME_CLASS(CCMeshOptionsFormView)));
  ASSERT_NE(form, nullptr);
  CWnd* angle = form->GetDlgItem(IDC_MAX_NORMAL_ANGLE);
  angle->SetWindowText("");
  // Each accepted keystroke is written through at once, so the settings, the option records and
  // the saved file all hold 12.5 right after typing.
  Type(angle, "12.5x");  // the letter is refused
  EXPECT_STREQ(angle->GetWindowTextString(), "12.5");
  EXPECT_FLOAT_EQ(m_document->GetConfig()->fMaxNormalAngle, 12.5f);
  EXPECT_FLOAT_EQ(m_document->GetReductionOptions().maxNormalAngle, 12.5f);
  EXPECT_FLOAT_EQ(SavedConfig().fMaxNormalAngle, 12.5f);

  Click(form->GetDlgItem(IDC_ALLOW_MIDPOINT));
  EXPECT_EQ(m_document->GetConfig()->bAllowMidpoint, 1);
  EXPECT_EQ(m_document->GetReductionOptions().allowMidpoint, 1u);

  // The percentage's up-down stops at 100; the others step by one.
  form->GetDlgItem(IDC_REDUCTION_PERCENT)->SetWindowText("98.5");
  // 98.5 is stepped to 99.5, then 100.5, which is held at 100; the third press leaves 100.0
  // unchanged.
  StepUp(form->GetDlgItem(IDC_SPIN_REDUCTION_PERCENT), 3);
  EXPECT_STREQ(form->GetDlgItem(IDC_REDUCTION_PERCENT)->GetWindowTextString(), "100.0");
  EXPECT_FLOAT_EQ(m_document->GetReductionOptions().reductionPercent, 100.0f);
  // The maximum area change starts at its default of 3 and one press brings it to 4.
  StepUp(form->GetDlgItem(IDC_SPIN_MAX_AREA_CHANGE));
  EXPECT_FLOAT_EQ(m_document->GetConfig()->fMaxAreaChangePercent, 4.0f);

  // Reset brings back the defaults at once.
  Click(form->GetDlgItem(IDC_RESET_OPTIONS));
  // Reset has already written the defaults to the file by the time it returns; the values read
  // back are the same defaults that SetDefaultConfigData gives.
  CONFIGFILE saved = SavedConfig();
  EXPECT_FLOAT_EQ(saved.fReductionPercent, 100.0f);
  EXPECT_EQ(saved.bAllowMidpoint, 0);
  EXPECT_FLOAT_EQ(saved.fMaxNormalAngle, 6.0f);
  EXPECT_FLOAT_EQ(saved.fMaxAreaChangePercent, 3.0f);
  EXPECT_FLOAT_EQ(saved.fFaceAreaFactor, 10.0f);
}

TEST_F(OptionFormsTest, TheProgressiveMeshOptionsGoToTheSettingsAndResetRestoresThem) {
  auto* form = static_cast<CPMeshOptionsFormView*>(MakeView(RUNTIME_CLASS(CPMeshOptionsFormView)));
  ASSERT_NE(form, nullptr);
  // Simplifying by faces is the default choice.
  EXPECT_TRUE(form->TriangleSimplification());
  Click(form->GetDlgItem(IDC_SIMPLIFY_VERTICES));
  EXPECT_EQ(form->GetSimplificationOption(), 1);
  EXPECT_EQ(m_document->GetConfig()->dwPMeshByVertices, 1u);
  EXPECT_EQ(m_document->GetReductionOptions().pmeshByVertices, 1u);
  // The specular weight starts at its default of 0, so two presses give "2.0".
  StepUp(form->GetDlgItem(IDC_SPIN_WEIGHT_SPECULAR), 2);
  EXPECT_STREQ(form->GetDlgItem(IDC_WEIGHT_SPECULAR)->GetWindowTextString(), "2.0");
  EXPECT_FLOAT_EQ(m_document->GetReductionOptions().pmeshSpecularWeight, 2.0f);
  // A weight cannot be typed (read-only) and stays within its range.
  Type(form->GetDlgItem(IDC_WEIGHT_SPECULAR), "7");
  EXPECT_STREQ(form->GetDlgItem(IDC_WEIGHT_SPECULAR)->GetWindowTextString(), "2.0");
  // 32767 is the top of the weight range, so one more press leaves the setting at 32767.
  form->GetDlgItem(IDC_WEIGHT_BOUNDARY)->SetWindowText("32767");
  StepUp(form->GetDlgItem(IDC_SPIN_WEIGHT_BOUNDARY));
  EXPECT_FLOAT_EQ(m_document->GetConfig()->fWeightBoundary, 32767.0f);

  Click(form->GetDlgItem(IDC_RESET_OPTIONS));
  CONFIGFILE saved = SavedConfig();
  EXPECT_EQ(saved.dwPMeshByVertices, 0u);
  // The defaults in the order of got: boundary, diffuse, normal, position, specular, texture.
  const float expected[] = {1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f};
  const float got[] = {saved.fWeightBoundary, saved.fWeightDiffuse,  saved.fWeightNormal,
                       saved.fWeightPosition, saved.fWeightSpecular, saved.fWeightTexture};
  for (int at = 0; at < 6; ++at) EXPECT_FLOAT_EQ(got[at], expected[at]) << at;
  EXPECT_EQ(form->IsDlgButtonChecked(IDC_SIMPLIFY_FACES), 1u);
  EXPECT_TRUE(form->TriangleSimplification());
}

TEST_F(OptionFormsTest, OnlyTheTolerancesFormCommitsAndSavesWhatItShowsWhenItGoes) {
  struct Case {
    CRuntimeClass* form;
    // A pointer to a float member of CONFIGFILE, so that one loop can test a different field for
    // each form.
    float CONFIGFILE::*field;
    // The value the form showed when it was filled, taken from the defaults loaded in SetUp.
    float shown;  // the default the form filled in
    bool commits;
  } cases[] = {
      {RUNTIME_CLASS(CCMeshOptionsFormView), &CONFIGFILE::fMaxNormalAngle, 6.0f, true},
      {RUNTIME_CLASS(CPMeshOptionsFormView), &CONFIGFILE::fWeightBoundary, 1.0f, false},
  };
  for (const Case& test : cases) {
    CView* form = MakeView(test.form);
    ASSERT_NE(form, nullptr);
    // Changed behind the form's back.
    CONFIGFILE config = *m_document->GetConfig();
    // The settings change to 42 while the form still shows its own value; committing on
    // destruction would write that shown value back over 42.
    config.*test.field = 42.0f;
    m_document->SetConfig(&config);
    // The message box count before destruction; a commit that read controls already gone would
    // raise it.
    DWORD boxes = GetLastMessageBox().count;
    form->DestroyWindow();
    // The tolerances form writes back the 6 it showed; the progressive-mesh form leaves the 42.
    float expected = test.commits ? test.shown : 42.0f;
    EXPECT_FLOAT_EQ(m_document->GetConfig()->*test.field, expected) << test.form->m_lpszClassName;
    EXPECT_FLOAT_EQ(SavedConfig().*test.field, expected) << test.form->m_lpszClassName;
    EXPECT_EQ(GetLastMessageBox().count, boxes) << "controls that are gone are not read";
  }
  // Destroying each form also cleared the document's pointer to it.
  EXPECT_EQ(m_document->GetCMeshOptionsFormView(), nullptr);
  EXPECT_EQ(m_document->GetPMeshOptionsFormView(), nullptr);
}

TEST_F(OptionFormsTest, TheMethodRadiosSwitchTheSettingsAndTheMainFramesReductionToolbar) {
  auto* form = static_cast<CReductionMethodsFormView*>(MakeView(RUNTIME_CLASS(CReductionMethodsFormView)));
  ASSERT_NE(form, nullptr);
  CDXMainFrame* main = GetMainFrame();
  ASSERT_NE(main, nullptr);
  // 0 is the progressive mesh, which is selected at start and shows its reduction toolbar in the
  // main frame.
  EXPECT_EQ(form->GetReductionMethod(), 0);
  EXPECT_TRUE(main->PMeshPolygonReductionToolBarCreated());

  // Switching to the connectivity mesh updates the settings, the option records and the file, and
  // also removes the progressive-mesh toolbar and unchecks the other radio.
  Click(form->GetDlgItem(IDC_METHOD_CMESH));
  EXPECT_EQ(form->GetReductionMethod(), 1);
  EXPECT_EQ(m_document->GetConfig()->dwReductionMethod, 1u);
  EXPECT_EQ(m_document->GetReductionOptions().reductionMethod, 1u);
  EXPECT_EQ(SavedConfig().dwReductionMethod, 1u);
  EXPECT_FALSE(main->PMeshPolygonReductionToolBarCreated());
  EXPECT_EQ(form->IsDlgButtonChecked(IDC_METHOD_PMESH), 0u);

  Click(form->GetDlgItem(IDC_METHOD_PMESH));
  EXPECT_EQ(m_document->GetConfig()->dwReductionMethod, 0u);
  EXPECT_TRUE(main->PMeshPolygonReductionToolBarCreated());

  // Reset brings back the progressive mesh.
  Click(form->GetDlgItem(IDC_METHOD_CMESH));
  // Reset is tried while the connectivity mesh is selected, so that it has something to change.
  Click(form->GetDlgItem(IDC_RESET_DISPLAY_OPTIONS));
  EXPECT_EQ(m_document->GetConfig()->dwReductionMethod, 0u);
  EXPECT_TRUE(main->PMeshPolygonReductionToolBarCreated());
  EXPECT_EQ(form->IsDlgButtonChecked(IDC_METHOD_PMESH), 1u);
}

TEST_F(OptionFormsTest, TheSliderSetsTheLevelOfTheSelectedProgressiveMeshFrame) {
  // A progressive-mesh frame of a sphere, selected in the document.
  CFrame source;
  // source owns the mesh once it is added as an eOwnedChild, so the mesh is not deleted here.
  source.Initialize(nullptr, const_cast<char*>("Ball"), CFrame::ePlainFrame, false);
  auto* mesh = new CDXMesh;
  ASSERT_TRUE(mesh->Initialize(const_cast<char*>("Ball")));
  ID3DXMesh* sphere = nullptr;
  // A radius-1 sphere with 16 slices and 8 stacks, created on the windowed device.
  ASSERT_EQ(D3DXCreateSphere(g_pWindowedDevice->GetD3DDevice(), 1.0f, 16, 8, &sphere, nullptr), D3D_OK);
  mesh->SetDataMembers(sphere, 0, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, true);
  ASSERT_TRUE(mesh->MyOptimizeInPlace());
  ASSERT_TRUE(mesh->ComputeBoundingObjects());
  source.AddChildObject(eOwnedChild, mesh, false);
  CDXPMeshFrame frame;
  ASSERT_TRUE(frame.InitializeShell(&source));
  CDataObjectMap map;
  DWORD vertices = 0, triangles = 0;
  // vertices and triangles receive the counts of the full progressive mesh; the level check below
  // is measured against triangles.
  ASSERT_TRUE(frame.InitializeProgressiveMeshFrame(&source, map, vertices, triangles, g_pWindowedDevice->GetD3DDevice(), nullptr, nullptr));
  // Selecting the frame before the form is made lets the form fill its combo and slider from it
  // during OnInitialUpdate.
  m_document->SetSelectedFrame(&frame, true);

  auto* form = static_cast<CReductionMethodsFormView*>(MakeView(RUNTIME_CLASS(CReductionMethodsFormView)));
  ASSERT_NE(form, nullptr);
  EXPECT_FALSE(form->IsDisplayPending());
  // The combo lists all meshes of the frame and its one progressive mesh.
  ASSERT_EQ(form->GetPMeshCombo().GetCount(), 2);
  CString entry;
  form->GetPMeshCombo().GetLBText(0, entry);
  EXPECT_STREQ(entry, "All meshes in selected frame");
  form->GetPMeshCombo().GetLBText(1, entry);
  // rfind with position 0 matches only at the start, so this checks that the entry begins with
  // "Mesh Ball".
  EXPECT_EQ(std::string(entry).rfind("Mesh Ball", 0), 0u) << entry;
  EXPECT_TRUE(form->GetDlgItem(IDC_PERCENT_SLIDER)->IsWindowEnabled());
  EXPECT_EQ(form->GetPercentageSlider().GetPos(), 100);

  // Setting the slider's value triggers the form's handler, which stores the percentage, shows it
  // and sets the mesh's level.
  qobject_cast<QSlider*>(form->GetPercentageSlider().GetWidget())->setValue(30);
  EXPECT_FLOAT_EQ(m_document->GetConfig()->fPMeshPercent, 30.0f);
  EXPECT_STREQ(form->GetDlgItem(IDC_PERCENT_DISPLAYED)->GetWindowTextString(), "30");
  // The active triangles must lie within 2% of the total of 30% of that total.
  EXPECT_NEAR(static_cast<double>(frame.GetActiveTrianglesCount(false)), 0.3 * triangles, 0.02 * triangles);
  EXPECT_FLOAT_EQ(SavedConfig().fPMeshPercent, 30.0f);

  // Another frame kind, selected through the frame loop's requests,
  // disables the level but leaves Apply usable.
  m_document->SetSelectedFrame(&source, true);
  m_document->ProcessRequestsRTLIL();
  EXPECT_EQ(form->GetPMeshCombo().GetCount(), 1);
  EXPECT_FALSE(form->GetDlgItem(IDC_PERCENT_SLIDER)->IsWindowEnabled());
  EXPECT_TRUE(form->GetDlgItem(IDC_APPLY_PMESH_DISPLAY)->IsWindowEnabled());
  EXPECT_TRUE(form->GetDlgItem(IDC_SAMPLE_SELECTED_PMESH)->IsWindowEnabled());
  // frame and source live on the stack, so the selection is cleared and processed before they go
  // out of scope at the end of the test.
  m_document->SetSelectedFrame(nullptr, true);
  m_document->ProcessRequestsRTLIL();
}

TEST_F(OptionFormsTest, WhatIsTypedIntoTheReductionOptionsReachesTheDocumentAtTheNextCommit) {
  auto* form = static_cast<CReductionOptionsFormView*>(MakeView(RUNTIME_CLASS(CReductionOptionsFormView)));
  ASSERT_NE(form, nullptr);
  CWnd* factor = form->GetDlgItem(IDC_FACE_AREA_FACTOR);
  // Typing "4" does not reach the settings, because this field has no change handler; only the
  // commit moves it.
  factor->SetWindowText("");
  Type(factor, "4");
  EXPECT_FLOAT_EQ(m_document->GetConfig()->fFaceAreaFactor, 10.0f);  // no change handler
  // SetInDocument reads the form's fields into the document's option records.
  form->SetInDocument();  // as the reduction job's set-up does
  EXPECT_FLOAT_EQ(m_document->GetReductionOptions().faceAreaFactor, 4.0f);

  // These check boxes and radios write through at once, so the saved file matches the document
  // with no commit.
  Click(form->GetDlgItem(IDC_SHOW_REMOVED_VERTICES));
  Click(form->GetDlgItem(IDC_FILLING_WIREFRAME));
  CONFIGFILE saved = SavedConfig();
  EXPECT_EQ(saved.bShowRemovedVertices, m_document->GetConfig()->bShowRemovedVertices);
  EXPECT_EQ(saved.dwFillMode, 1u);
  EXPECT_EQ(m_document->GetDisplayOptions().showRemovedVertices, saved.bShowRemovedVertices);
  EXPECT_EQ(form->IsDlgButtonChecked(IDC_FILLING_SOLID), 0u);

  // A text that is no number keeps the member's value; the framework says so.
  factor->SetWindowText("");
  form->SetInDocument();
  EXPECT_FLOAT_EQ(m_document->GetConfig()->fFaceAreaFactor, 4.0f);
  EXPECT_EQ(GetLastMessageBox().text, "Please enter a number.");
}

// A normal angle typed beyond its range: every key that still makes a
// number the settings keep is taken; the key that passes the range is
// refused at once with the framework's message, the field keeps the focus
// and shows again the number that the settings hold, selected, and what is
// typed next replaces it. The settings then hold nothing that the next
// start would replace.
TEST_F(OptionFormsTest, ANormalAngleTypedBeyondItsRangeIsRefusedAtTheKeyThatPassesIt) {
  auto* form = static_cast<CCMeshOptionsFormView*>(MakeView(RUNTIME_CLASS(CCMeshOptionsFormView)));
  ASSERT_NE(form, nullptr);
  CWnd* angle = form->GetDlgItem(IDC_MAX_NORMAL_ANGLE);
  auto* line = qobject_cast<QLineEdit*>(angle->GetWidget());
  ASSERT_NE(line, nullptr);
  angle->SetWindowText("");
  const DWORD boxes = GetLastMessageBox().count;
  // 4000 lies inside 0 to 32767, so each digit is taken without a message box.
  Type(angle, "4000");
  EXPECT_EQ(GetLastMessageBox().count, boxes);
  EXPECT_FLOAT_EQ(m_document->GetConfig()->fMaxNormalAngle, 4000.0f);

  // Typing "0" would make 40000, which passes 32767, so the key is refused and the text goes back
  // to "4000", selected.
  Type(angle, "0");
  const MessageBoxRecord box = GetLastMessageBox();
  EXPECT_EQ(box.count, boxes + 1);
  EXPECT_EQ(box.text, "Please enter a number between 0 and 32767.");
  EXPECT_EQ(box.type, static_cast<UINT>(MB_ICONEXCLAMATION));
  EXPECT_FLOAT_EQ(m_document->GetConfig()->fMaxNormalAngle, 4000.0f);
  EXPECT_FLOAT_EQ(m_document->GetReductionOptions().maxNormalAngle, 4000.0f);
  EXPECT_FLOAT_EQ(SavedConfig().fMaxNormalAngle, 4000.0f);
  EXPECT_EQ(line->text().toStdString(), "4000") << "what the settings hold";
  EXPECT_EQ(line->selectedText().toStdString(), "4000");
  EXPECT_EQ(line->window()->focusWidget(), line);

  // The selected "4000" is replaced by the typed "45", which is then written to the settings and
  // the file.
  Type(angle, "45");
  EXPECT_EQ(line->text().toStdString(), "45");
  EXPECT_FLOAT_EQ(m_document->GetConfig()->fMaxNormalAngle, 45.0f);
  EXPECT_FLOAT_EQ(SavedConfig().fMaxNormalAngle, 45.0f);
  EXPECT_EQ(GetLastMessageBox().count, boxes + 1) << "nothing else to say: " << GetLastMessageBox().text;
}

// A setting that seven digits do not hold (a third) is shown so that it
// reads back as the same number, when the form is filled and when the field
// shows it again after a refusal: committing the form keeps it exactly.
TEST_F(OptionFormsTest, AFieldShowsItsSettingSoThatItReadsBackTheSame) {
  // One third has no exact decimal form, so the field must show enough digits for toFloat to give
  // back the same float.
  const float third = 1.0f / 3.0f;
  CONFIGFILE config = *m_document->GetConfig();
  config.fMaxNormalAngle = third;
  m_document->SetConfig(&config);
  auto* form = static_cast<CCMeshOptionsFormView*>(MakeView(RUNTIME_CLASS(CCMeshOptionsFormView)));
  ASSERT_NE(form, nullptr);
  CWnd* angle = form->GetDlgItem(IDC_MAX_NORMAL_ANGLE);
  auto* line = qobject_cast<QLineEdit*>(angle->GetWidget());
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->text().toFloat(), third) << line->text().toStdString();
  form->SetInDocument();
  EXPECT_EQ(m_document->GetConfig()->fMaxNormalAngle, third);

  // Setting this text passes the range, so the field's handler refuses it at once and shows the
  // setting again.
  angle->SetWindowText("40000");
  EXPECT_EQ(GetLastMessageBox().text, "Please enter a number between 0 and 32767.");
  EXPECT_EQ(line->text().toFloat(), third) << line->text().toStdString();
  form->SetInDocument();
  EXPECT_EQ(m_document->GetConfig()->fMaxNormalAngle, third);
  EXPECT_EQ(SavedConfig().fMaxNormalAngle, third);
}

// Every number field of the forms keeps what the settings keep and refuses
// the rest where it is typed: a number just inside its range reaches the
// document and "Config.dat" and is read back from it as it is; one just
// outside shows the framework's message with the range, keeps the focus in
// the field, changes nothing, and is what the settings check would replace
// when read; the field then shows again what the settings hold, its text
// selected, and is taken as it stands at the next commit.
TEST_F(OptionFormsTest, EachNumberFieldTakesWhatTheSettingsKeepAndRefusesTheRestWhereItIsTyped) {
  using Setting = float* (*)(CONFIGFILE&);
  // One row for each number field: the class of its form, its control, a name for the trace, the
  // setting it edits and the inclusive range of values that it keeps.
  const struct Field {
    CRuntimeClass* form;
    int id;
    const char* name;
    Setting setting;
    float lowest, highest;
  } fields[] = {
      {RUNTIME_CLASS(CCMeshOptionsFormView), IDC_REDUCTION_PERCENT, "percentage to remove",
       [](CONFIGFILE& c) { return &c.fReductionPercent; }, 0, 100},
      {RUNTIME_CLASS(CCMeshOptionsFormView), IDC_MAX_NORMAL_ANGLE, "normal angle",
       [](CONFIGFILE& c) { return &c.fMaxNormalAngle; }, 0, 32767},
      {RUNTIME_CLASS(CCMeshOptionsFormView), IDC_MAX_AREA_CHANGE, "area change",
       [](CONFIGFILE& c) { return &c.fMaxAreaChangePercent; }, 0, 32767},
      {RUNTIME_CLASS(CCMeshOptionsFormView), IDC_FACE_AREA_FACTOR, "face area factor",
       [](CONFIGFILE& c) { return &c.fFaceAreaFactor; }, 0, 32767},
      {RUNTIME_CLASS(CReductionOptionsFormView), IDC_REDUCTION_PERCENT, "percentage to remove",
       [](CONFIGFILE& c) { return &c.fReductionPercent; }, 0, 100},
      {RUNTIME_CLASS(CReductionOptionsFormView), IDC_MAX_NORMAL_ANGLE, "normal angle",
       [](CONFIGFILE& c) { return &c.fMaxNormalAngle; }, 0, 32767},
      {RUNTIME_CLASS(CReductionOptionsFormView), IDC_MAX_AREA_CHANGE, "area change",
       [](CONFIGFILE& c) { return &c.fMaxAreaChangePercent; }, 0, 32767},
      {RUNTIME_CLASS(CReductionOptionsFormView), IDC_FACE_AREA_FACTOR, "face area factor",
       [](CONFIGFILE& c) { return &c.fFaceAreaFactor; }, 0, 32767},
      {RUNTIME_CLASS(CPMeshOptionsFormView), IDC_WEIGHT_BOUNDARY, "boundary weight",
       [](CONFIGFILE& c) { return &c.fWeightBoundary; }, 0, 32767},
      {RUNTIME_CLASS(CPMeshOptionsFormView), IDC_WEIGHT_DIFFUSE, "diffuse weight",
       [](CONFIGFILE& c) { return &c.fWeightDiffuse; }, 0, 32767},
      {RUNTIME_CLASS(CPMeshOptionsFormView), IDC_WEIGHT_NORMAL, "normal weight",
       [](CONFIGFILE& c) { return &c.fWeightNormal; }, 0, 32767},
      {RUNTIME_CLASS(CPMeshOptionsFormView), IDC_WEIGHT_POSITION, "position weight",
       [](CONFIGFILE& c) { return &c.fWeightPosition; }, 0, 32767},
      {RUNTIME_CLASS(CPMeshOptionsFormView), IDC_WEIGHT_SPECULAR, "specular weight",
       [](CONFIGFILE& c) { return &c.fWeightSpecular; }, 0, 32767},
      {RUNTIME_CLASS(CPMeshOptionsFormView), IDC_WEIGHT_TEXTURE, "texture weight",
       [](CONFIGFILE& c) { return &c.fWeightTexture; }, 0, 32767},
      {RUNTIME_CLASS(CReductionMethodsFormView), IDC_PERCENT_DISPLAYED, "percentage displayed",
       [](CONFIGFILE& c) { return &c.fPMeshPercent; }, 0, 100},
      {RUNTIME_CLASS(CReductionMethodsFormView), IDC_AREA_TOLERANCE, "area tolerance",
       [](CONFIGFILE& c) { return &c.fAreaTolerancePercent; }, 0, 32767},
      {RUNTIME_CLASS(CReductionMethodsFormView), IDC_VOLUME_TOLERANCE, "volume tolerance",
       [](CONFIGFILE& c) { return &c.fVolumeTolerancePercent; }, 0, 32767},
      {RUNTIME_CLASS(CZUVidovsFormView), IDC_DIFFUSE_RED, "diffuse red",
       [](CONFIGFILE& c) { return &c.cvLightsDiffuse.r; }, 0, 1},
      {RUNTIME_CLASS(CZUVidovsFormView), IDC_DIFFUSE_GREEN, "diffuse green",
       [](CONFIGFILE& c) { return &c.cvLightsDiffuse.g; }, 0, 1},
      {RUNTIME_CLASS(CZUVidovsFormView), IDC_DIFFUSE_BLUE, "diffuse blue",
       [](CONFIGFILE& c) { return &c.cvLightsDiffuse.b; }, 0, 1},
      {RUNTIME_CLASS(CZUVidovsFormView), IDC_SPECULAR_RED, "specular red",
       [](CONFIGFILE& c) { return &c.cvLightsSpecular.r; }, 0, 1},
      {RUNTIME_CLASS(CZUVidovsFormView), IDC_SPECULAR_GREEN, "specular green",
       [](CONFIGFILE& c) { return &c.cvLightsSpecular.g; }, 0, 1},
      {RUNTIME_CLASS(CZUVidovsFormView), IDC_SPECULAR_BLUE, "specular blue",
       [](CONFIGFILE& c) { return &c.cvLightsSpecular.b; }, 0, 1},
      {RUNTIME_CLASS(CZUVidovsFormView), IDC_AMBIENT_RED, "ambient red",
       [](CONFIGFILE& c) { return &c.cvAmbient.r; }, 0, 1},
      {RUNTIME_CLASS(CZUVidovsFormView), IDC_AMBIENT_GREEN, "ambient green",
       [](CONFIGFILE& c) { return &c.cvAmbient.g; }, 0, 1},
      {RUNTIME_CLASS(CZUVidovsFormView), IDC_AMBIENT_BLUE, "ambient blue",
       [](CONFIGFILE& c) { return &c.cvAmbient.b; }, 0, 1},
      {RUNTIME_CLASS(CZUVidovsFormView), IDC_BACKGROUND_RED, "background red",
       [](CONFIGFILE& c) { return &c.cvBackground.r; }, 0, 1},
      {RUNTIME_CLASS(CZUVidovsFormView), IDC_BACKGROUND_GREEN, "background green",
       [](CONFIGFILE& c) { return &c.cvBackground.g; }, 0, 1},
      {RUNTIME_CLASS(CZUVidovsFormView), IDC_BACKGROUND_BLUE, "background blue",
       [](CONFIGFILE& c) { return &c.cvBackground.b; }, 0, 1},
  };
  // Formats values with "%g", as the range message shows them: 100.5 as "100.5", 1.01 as "1.01"
  // and 0 as "0".
  auto text = [](float value) {
    char shown[32];
    std::snprintf(shown, sizeof shown, "%g", static_cast<double>(value));
    return std::string(shown);
  };
  // The form commits what it shows, as its next click or the reduction
  // job's set-up does.
  auto commit = [](CView* form) {
    // CZUVidovsFormView commits through SaveInDocument; every other form is committed as a
    // COptionFormView.
    if (auto* lights = DYNAMIC_DOWNCAST(CZUVidovsFormView, form)) lights->SaveInDocument();
    else static_cast<COptionFormView*>(form)->SetInDocument();
  };
  // One view for each form class, made the first time a row needs it and reused for that class's
  // later rows.
  std::map<CRuntimeClass*, CView*> forms;
  for (const Field& field : fields) {
    SCOPED_TRACE(std::string(field.form->m_lpszClassName) + ", " + field.name);
    CView*& form = forms[field.form];
    if (form == nullptr) form = MakeView(field.form);
    ASSERT_NE(form, nullptr);
    CWnd* edit = form->GetDlgItem(field.id);
    ASSERT_NE(edit, nullptr);
    auto* line = qobject_cast<QLineEdit*>(edit->GetWidget());
    ASSERT_NE(line, nullptr);
    // 0.01 for the fields whose range ends at 1 and 0.5 for the others; the percentage fields are
    // therefore tried at -0.5 and 100.5.
    const float step = field.highest <= 1 ? 0.01f : 0.5f;

    // Just outside: refused where it is typed, and what the check replaces.
    for (const float outside : {field.lowest - step, field.highest + step}) {
      const std::string typed = text(outside);
      SCOPED_TRACE(typed);
      // The setting before the refused text, which must still be held after the refusal.
      const float before = *field.setting(*m_document->GetConfig());
      const DWORD boxes = GetLastMessageBox().count;
      edit->SetWindowText(typed.c_str());
      // The commit is what shows the refusal here, in case setting the text alone did not.
      commit(form);
      const MessageBoxRecord box = GetLastMessageBox();
      EXPECT_GT(box.count, boxes);
      EXPECT_EQ(box.text, "Please enter a number between " + text(field.lowest) + " and " + text(field.highest) + ".");
      EXPECT_EQ(*field.setting(*m_document->GetConfig()), before) << "refused";
      EXPECT_EQ(line->text().toFloat(), before) << "the field shows what the settings hold";
      EXPECT_EQ(line->selectedText(), line->text()) << "the text selected";
      // The focus can be checked only when the field is shown, so hidden fields skip this check.
      if (line->isVisible()) {
        EXPECT_EQ(line->window()->focusWidget(), line) << "the focus in the field";
      }
      // The field now shows the held value again, so a second commit takes it without another
      // message.
      commit(form);
      EXPECT_EQ(GetLastMessageBox().count, box.count) << "taken again as it stands: " << GetLastMessageBox().text;
      EXPECT_EQ(*field.setting(*m_document->GetConfig()), before);
      // Writes a raw record holding the outside value to the settings file; reading it back must
      // replace that value with its default, proving that the check and the field's range agree.
      CONFIGFILE spoiled = settings_file::Defaults();
      *field.setting(spoiled) = outside;
      ASSERT_TRUE(settings_file::WriteBytes(settings_file::ConfigPath(), settings_file::RecordBytes(spoiled)));
      CONFIGFILE read = SavedConfig();
      CONFIGFILE defaults = settings_file::Defaults();
      EXPECT_EQ(*field.setting(read), *field.setting(defaults)) << "the check replaces it";
    }
    // Just inside, at both ends: kept by the form and by the check.
    for (const float inside : {field.lowest, field.highest}) {
      const std::string typed = text(inside);
      SCOPED_TRACE(typed);
      const DWORD boxes = GetLastMessageBox().count;
      edit->SetWindowText(typed.c_str());
      commit(form);
      EXPECT_EQ(GetLastMessageBox().count, boxes) << GetLastMessageBox().text;
      EXPECT_EQ(*field.setting(*m_document->GetConfig()), inside);
      CONFIGFILE read = SavedConfig();
      EXPECT_EQ(*field.setting(read), inside) << "the check keeps it";
    }
  }
}

}  // namespace
