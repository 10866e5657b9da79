// The page's elements, and the panes of text a sounding's work fills.
export const $ = (id) => document.getElementById(id);

// The texts of a sounding's result, and with them its data's message.
export const RESULT_PANES = ['inversion-report', 'inversion-json', 'sample-report', 'sample-json', 'posterior-verdict', 'invert-message'];
export const PANES = [...RESULT_PANES, 'data-message'];
export const clearPanes = (ids) => { for (const id of ids) $(id).textContent = ''; };
