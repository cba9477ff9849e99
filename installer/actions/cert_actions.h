#pragma once
// Adding a certificate file to a system store and deleting a key provider's certificates from one.

class CScriptElement;
class CSetupAction;

// Each makes a new action for the element (reference count 0), or null when
// memory runs out.
CSetupAction* CreateRegCertFileAction(CScriptElement* element);
CSetupAction* CreateUnRegCertAction(CScriptElement* element);
