// What the company profile offers the pages that ask for it (the first setup, general settings).
export { default as CompanyProfileForm } from './CompanyProfileForm.vue';
export { profileForSave, requiredProfileFilled } from './companyProfile';
