#pragma once
// Creating, deleting, running and ending a scheduled task from the setup script.

class CScriptElement;
class CSetupAction;

// Each makes a new action for the element (reference count 0), or null when
// memory runs out.
CSetupAction* CreateSetAppTaskSchedulerAction(CScriptElement* element);
