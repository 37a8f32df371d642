// What the company profile offers the pages that ask for it (the first setup).
export { default as CompanyProfileForm } from './CompanyProfileForm.vue';
export { profileForSave, requiredProfileFilled } from './companyProfile';
