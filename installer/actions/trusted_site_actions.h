#pragma once
// Adding and removing trusted sites (Trusted sites zone) from the setup script.

class CScriptElement;
class CSetupAction;

// Each makes a new action for the element (reference count 0), or null when
// memory runs out.
CSetupAction* CreateAddTrustedSiteAction(CScriptElement* element);
CSetupAction* CreateDelTrustedSiteAction(CScriptElement* element);
