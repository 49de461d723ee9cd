// IToolPaneView: a view that the document frame's tool pane shows and sets
// up itself. Initialize answers whether the view could be set up; the frame
// empties the pane again when it could not.
#pragma once

class IToolPaneView {
 public:
  virtual bool Initialize() = 0;

 protected:
  ~IToolPaneView() = default;
};
