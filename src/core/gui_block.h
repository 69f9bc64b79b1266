// The main window's widgets and the scan plot's scale.
#pragma once

#include "kit/kit.h"

namespace core {

struct GuiBlock {
    kit::Widget master = 0;           // the main window
    kit::Widget console = 0;          // scrolling console with the prompt
    kit::Widget frame = 0;            // graphics frame of the scan plot (real layout)
    kit::Widget title_line = 0;       // "Simulation of ..." (virtual layout)
    kit::Widget matfile = 0;          // MAT-file field
    kit::Widget datfile = 0;          // data-file field (real layout)
    kit::Widget scan_angles[4] = {};  // scan panel: 2theta, omega, chi, phi
    kit::Widget scan_hkl[3] = {};     // scan panel: h, k, l
    kit::Widget scan_type = 0;        // scan panel: scan name
    kit::Widget scan_max = 0;         // scan panel: "Max: ..."
    kit::Widget count_rate = 0;       // status panel: count rate
    kit::Widget shutter = 0;          // status panel: shutter state
    kit::Widget slits[2] = {};        // status panel: slit motors 5 and 6
    kit::Widget hkl = 0;              // status panel: indices of the setting
    kit::Widget angles[4] = {};       // status panel: 2theta, omega, chi, phi
    kit::Widget action = 0;           // status panel: action text

    // Scan plot scale, world units of the graphics frame.
    float XW = 300.0F;    // frame width
    float Y0 = 20.0F;     // height of the x axis above the frame bottom
    float U = 180.0F;     // usable height above the axis (H - Y0)
    float H = 200.0F;     // frame height
    float XSCALE = 1.0F;  // world units per degree
    float YSCALE = 1.0F;  // world units per count
    float XORIG = 0.0F;   // frame origin x
    float YORIG = 0.0F;   // frame origin y
    float XMIN = 0.0F;    // abscissa of the plot's left edge, degrees
};

inline GuiBlock GUI_BLOCK{};

// Restores the start-up state (tests start each case from it).
inline void reset_gui_block() {
    GUI_BLOCK = {};
}

}  // namespace core
