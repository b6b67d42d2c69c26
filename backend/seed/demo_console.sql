-- Platform console demo staff beside the owner staff@ (demo.sql): a live administrator, a
-- support member, a suspended auditor and an invitation still waiting for its password. Those
-- who signed in share the demo password; the invitation has none.
do $$
declare
  pw text := current_setting('kelmar.demo_password');
  s record;
begin
  for s in
    select * from (values
      ('d0000000-0000-4000-8000-000000000902'::uuid, 'ops@demo.kelmar.test', 'Omar', 'Haddad',
       'admin', 'active', true, false, 'Platform Administrator', 'Operations'),
      ('d0000000-0000-4000-8000-000000000903'::uuid, 'help@demo.kelmar.test', 'Hana', 'Kimura',
       'support', 'active', true, false, 'Support Specialist', 'Customer Success'),
      ('d0000000-0000-4000-8000-000000000904'::uuid, 'audit@demo.kelmar.test', 'Arne', 'Solberg',
       'auditor', 'suspended', false, false, 'Compliance Auditor', 'Risk'),
      ('d0000000-0000-4000-8000-000000000905'::uuid, 'invited@demo.kelmar.test', 'Ines', 'Duarte',
       'admin', 'active', true, true, 'Platform Super Admin', 'Kelmar Platform Operations')
    ) as t(id, email, first_name, last_name, level, status, is_active, pending, job, department)
  loop
    continue when exists (select 1 from auth.users a where a.id = s.id or lower(a.email) = s.email);
    insert into auth.users (id, email, encrypted_password, email_confirmed_at, raw_user_meta_data)
    values (s.id, s.email,
            case when s.pending then null else extensions.crypt(pw, extensions.gen_salt('bf', 10)) end,
            case when s.pending then null else now() end,
            jsonb_build_object('first_name', s.first_name, 'last_name', s.last_name));
    insert into public.super_admins (auth_user_id, email, first_name, last_name, display_name,
                                     job_title, department, access_level, is_platform_owner,
                                     status, is_active, must_change_password, last_login_at)
    values (s.id, s.email, s.first_name, s.last_name, s.first_name || ' ' || s.last_name, s.job,
            s.department, s.level, false, s.status, s.is_active, s.pending,
            case when s.pending then null else now() - interval '2 days' end)
    on conflict do nothing;
  end loop;
end
$$;
