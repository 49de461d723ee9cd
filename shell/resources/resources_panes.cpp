// Resources of the document frames' toolbars, the 3D view windows and the
// animation and camera properties toolbars: prompts, tooltips, the list
// entries and the button pictures.
#include <afxres.h>
#include <afxwin.h>

#include "resource.h"

namespace {

// The same registration as a table of id and text pairs walked in one loop; each text with a
// newline splits into a prompt and a tooltip.
void RegisterStrings() {
  const struct {
    UINT id;
    LPCSTR text;
  } strings[] = {
      {ID_SHADING_FLAT, "Flat shading\nFlat shading"},
      {ID_SHADING_GOURAUD, "Gouraud shading\nGouraud shading"},
      {ID_FILLING_POINT, "Point filling\nPoint filling"},
      {ID_FILLING_WIREFRAME, "Wireframe filling\nWireframe filling"},
      {ID_FILLING_SOLID, "Solid filling\nSolid filling"},
      {ID_VIEW_BACK_VIEW, "Back view\nBack view"},
      {ID_VIEW_FRONT_VIEW, "Front view\nFront view"},
      {ID_VIEW_SIDE_VIEW_MINUS_X, "Left view\nLeft view"},
      {ID_VIEW_SIDE_VIEW_PLUS_X, "Right view\nRight view"},
      {ID_VIEW_TOP_VIEW, "Top view\nTop view"},
      {ID_VIEW_BOTTOM_VIEW, "Bottom view\nBottom view"},
      {ID_VIEW_3D_VIEW, "Unconstrained look at vector\nPerspective view"},
      {ID_CAMERA_UP_DOWN_MODE, "Camera up/down moving mode\nUp/Down camera mode"},
      {ID_CAMERA_FORWARD_BACKWARD_MODE, "Camera forward /backward moving mode\nForward/Backward camera mode"},
      {ID_VIEW_WORLD_CAGE, "Show or hide the world cage\nToggle world cage"},
      {ID_ANIMATION_PLAY, "Play animation\nPlay"},
      {ID_ANIMATION_PAUSE, "Pause animation\nPause"},
      {ID_ANIMATION_STOP, "Stop animation\nStop"},
      {ID_VIEW_3DVIEW_MODE_TOOLBAR, "Show or hide the 3D view toolbar\n3D view toolbar"},
      {ID_VIEW_PANES_TOOLBAR, "Show or hide the panes toolbar\nPanes toolbar"},
      {ID_VIEW_CAMERA_PROPERTIES_TOOLBAR, "Show or hide the camera properties toolbar\nCamera properties toolbar"},
      {ID_VIEW_ANIMATION_TOOLBAR, "Show or hide the animation toolbar\nAnimation toolbar"},
      {ID_NAVIGATION_FIRST, "Display the first one\nFirst"},
      {ID_NAVIGATION_PREVIOUS, "Display the previous one\nPrevious"},
      {ID_NAVIGATION_NEXT, "Display the next one\nNext"},
      {ID_NAVIGATION_LAST, "Display the last one\nLast"},
      {ID_NAVIGATION_CREATE, "Create a new one\nCreate"},
      {ID_NAVIGATION_DELETE, "Delete the current one\nDelete"},
      {ID_NAVIGATION_SAVE, "Save the changes\nSave"},
      {ID_NAVIGATION_CANCEL, "Cancel the changes\nCancel"},
      {IDS_VIEW_ALL_DEPTH, "View all depth"},
      {IDS_VIEW_NEARER, "View nearer (50%)"},
      {IDS_VIEW_CLOSER, "View closer (25%)"},
      {IDS_MACRO_MODE, "Macro mode (10%)"},
      {IDS_MICRO_MODE, "Micro mode (1%)"},
      {IDS_UNCONSTRAINED_DEPTH, "Unconstrained depth"},
      {IDS_TOOLBAR_FONT, "MS Sans Serif"},
      {IDC_CAMERA_SHRINK_FACTOR, "Select new camera depth of field\nChange depth of field"},
      {IDC_ANIMATION_SETS, "Selected animation set\nAnimation set"},
      {IDC_ANIMATION_TIME, "Animation time\nTime"},
      {IDC_ANIMATION_TIME_SPIN, "Animation time\nTime"},
      {IDC_ANIMATION_TICKS, "Animation ticks per second\nTicks per second"},
      {IDC_ANIMATION_TICKS_SPIN, "Animation ticks per second\nTicks per second"},
  };
  // Entries are registered in table order. Each spin id gets the same text as its edit, so the
  // up-down shows the same tooltip as the field it steps.
  for (const auto& entry : strings) AfxRegisterString(entry.id, entry.text);
}

// Toolbars with their buttons, and the picture strips (bitmaps) of the bars
// that set their buttons themselves.
void RegisterToolBars() {
  // Each entry pairs a command with its button picture, in the bar's order. These are the six
  // fixed views; the perspective view has a menu item but no button here.
  AfxRegisterToolBar(IDR_3DVIEWS_TOOLBAR, {{ID_VIEW_BACK_VIEW, "view_back.png"},
                                           {ID_VIEW_FRONT_VIEW, "view_front.png"},
                                           {ID_VIEW_SIDE_VIEW_MINUS_X, "view_left.png"},
                                           {ID_VIEW_SIDE_VIEW_PLUS_X, "view_right.png"},
                                           {ID_VIEW_TOP_VIEW, "view_top.png"},
                                           {ID_VIEW_BOTTOM_VIEW, "view_bottom.png"}});
  // An ID_SEPARATOR entry with no picture makes a gap between the pane layout commands and the
  // tool pane commands; the prompts of these commands are registered with the 3D view resources.
  AfxRegisterToolBar(IDR_PANES_TOOLBAR, {{ID_PANES_RESIZE, "panes_both.png"},
                                         {ID_PANES_HIDE_TOOL_PANE, "panes_hide_tool.png"},
                                         {ID_PANES_HIDE_3D_PANE, "panes_hide_3d.png"},
                                         {ID_SEPARATOR, nullptr},
                                         {ID_TOOLS_OBJECTS_VIEWER, "tool_objects.png"},
                                         {ID_TOOLS_LIGHTS_MANAGER, "tool_lights.png"},
                                         {ID_TOOLS_TASKS_VIEWER, "tool_tasks.png"},
                                         {ID_TOOLS_REDUCTION_OPTIONS, "tool_reduction.png"}});
  // The separator splits moving among the items (first, previous, next, last) from changing them
  // (create, delete, save, cancel).
  AfxRegisterToolBar(IDR_NAVIGATION_TOOLBAR, {{ID_NAVIGATION_FIRST, "nav_first.png"},
                                              {ID_NAVIGATION_PREVIOUS, "nav_previous.png"},
                                              {ID_NAVIGATION_NEXT, "nav_next.png"},
                                              {ID_NAVIGATION_LAST, "nav_last.png"},
                                              {ID_SEPARATOR, nullptr},
                                              {ID_NAVIGATION_CREATE, "nav_create.png"},
                                              {ID_NAVIGATION_DELETE, "nav_delete.png"},
                                              {ID_NAVIGATION_SAVE, "nav_save.png"},
                                              {ID_NAVIGATION_CANCEL, "nav_cancel.png"}});
  // The shading and filling commands here reach the 3D view's message map, where each has a
  // command handler and an update handler that checks or enables its button.
  AfxRegisterToolBar(IDR_3DVIEW_MODE_TOOLBAR, {{ID_VIEW_4VIEWS, "four_views.png"},
                                               {ID_SEPARATOR, nullptr},
                                               {ID_SHADING_FLAT, "shade_flat.png"},
                                               {ID_SHADING_GOURAUD, "shade_gouraud.png"},
                                               {ID_SEPARATOR, nullptr},
                                               {ID_FILLING_POINT, "fill_point.png"},
                                               {ID_FILLING_WIREFRAME, "fill_wire.png"},
                                               {ID_FILLING_SOLID, "fill_solid.png"}});
  // The IDB_ bars are the picture strips of bars that set their own buttons. The view maps
  // ID_CAMERA_UP_DOWN_MODE to moving mode 1 and any other id to mode 0.
  AfxRegisterToolBar(IDB_CAMERA_PROPERTIES, {{ID_CAMERA_FORWARD_BACKWARD_MODE, "camera_forward.png"},
                                             {ID_CAMERA_UP_DOWN_MODE, "camera_updown.png"}});
  // The animation bar's three buttons, which go with the animation set, time and ticks controls
  // whose tooltips are registered above.
  AfxRegisterToolBar(IDB_ANIMATION_TOOLBAR, {{ID_ANIMATION_PLAY, "anim_play.png"},
                                             {ID_ANIMATION_PAUSE, "anim_pause.png"},
                                             {ID_ANIMATION_STOP, "anim_stop.png"}});
}

// The menu of a document's frame: its layouts, views, toolbars and tools.
void RegisterMenus() {
  // Each entry is a depth, an id and a text: depth 0 opens a top-level popup, 1 an item in it and
  // 2 an item in the submenu above it. Id 0 with text makes a popup, and id 0 with no text makes a
  // separator. An ampersand marks the access key that follows it.
  AfxRegisterMenu(IDR_SPLITTERFRAME, {
                                         {0, 0, "&View"},
                                         {1, 0, "&Toolbars"},
                                         {2, ID_VIEW_REDUCTION_STEPS_TOOLBAR, "&Reduction steps"},
                                         {2, ID_VIEW_PANES_TOOLBAR, "&Panes"},
                                         {2, ID_VIEW_3DVIEW_MODE_TOOLBAR, "&3D views"},
                                         {2, ID_VIEW_CAMERA_PROPERTIES_TOOLBAR, "&Camera properties"},
                                         {2, ID_VIEW_ANIMATION_TOOLBAR, "&Animation toolbar"},
                                         {1, 0, nullptr},
                                         {1, ID_VIEW_1VIEW, "&One 3D view"},
                                         {1, ID_VIEW_2VIEWS, "T&wo 3D views"},
                                         {1, ID_VIEW_4VIEWS, "&Four 3D views"},
                                         {1, 0, nullptr},
                                         {1, ID_VIEW_FRONT_VIEW, "F&ront view"},
                                         {1, ID_VIEW_BACK_VIEW, "&Back view"},
                                         {1, ID_VIEW_SIDE_VIEW_MINUS_X, "&Left view"},
                                         {1, ID_VIEW_SIDE_VIEW_PLUS_X, "R&ight view"},
                                         {1, ID_VIEW_TOP_VIEW, "T&op view"},
                                         {1, ID_VIEW_BOTTOM_VIEW, "Botto&m view"},
                                         {1, ID_VIEW_3D_VIEW, "P&erspective view"},
                                         {1, 0, nullptr},
                                         {1, ID_VIEW_WORLD_CAGE, "World &cage"},
                                         {0, 0, "&Tools"},
                                         {1, ID_TOOLS_OBJECTS_VIEWER, "&Objects viewer"},
                                         {1, ID_TOOLS_LIGHTS_MANAGER, "&Lights manager"},
                                         {1, ID_TOOLS_TASKS_VIEWER, "&Tasks viewer"},
                                         {1, ID_TOOLS_REDUCTION_OPTIONS, "&Reduction options"},
                                         {1, 0, nullptr},
                                         {1, ID_PANES_RESIZE, "Resize &panes"},
                                         {1, ID_PANES_HIDE_TOOL_PANE, "Hide the tool pa&ne"},
                                         {1, ID_PANES_HIDE_3D_PANE, "Hide the &3D pane"},
                                     });
}

// The same static initialisation as in the other resource files: strings, then toolbars, then the
// menu.
const bool g_registered = [] {
  RegisterStrings();
  RegisterToolBars();
  RegisterMenus();
  return true;
}();

}  // namespace
