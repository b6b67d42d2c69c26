-- Demo rows of the profile pages (after demo.sql, in its transaction; demo password for both):
--   unverified@demo.kelmar.test  Harbourview member whose account is not verified yet, without
--                                city, country and birth date (the verification form's road)
--   leaver@demo.kelmar.test      Harbourview member to delete, with a join request at Northfield
--                                and an e-mail log row (the account deletion's road)
-- Northfield's only administrator, other-admin@other.kelmar.test (demo.sql), hands over to
-- other-member@ before deleting their account.

do $$
declare
  pw text := current_setting('kelmar.demo_password');
  u record;
begin
  for u in
    select * from (values
      ('d0000000-0000-4000-8000-000000000107'::uuid, 'unverified@demo.kelmar.test', 'Uma', 'Varga',
       '+1 415 555 0107'),
      ('d0000000-0000-4000-8000-000000000108'::uuid, 'leaver@demo.kelmar.test', 'Leo', 'Marsh',
       '+1 415 555 0108')
    ) as t(id, email, first_name, last_name, phone)
  loop
    continue when exists (select 1 from auth.users a where a.id = u.id or lower(a.email) = u.email);

    insert into auth.users (id, email, encrypted_password, email_confirmed_at, raw_user_meta_data)
    values (u.id, u.email, extensions.crypt(pw, extensions.gen_salt('bf', 10)), now(),
            jsonb_build_object('first_name', u.first_name, 'last_name', u.last_name,
                               'phone', u.phone));
    insert into public.users (id, association_id, first_name, last_name, email, phone, role_slug,
                              is_active, status, is_email_verified, survey_completed)
    values (u.id, 'd0000000-0000-4000-8000-000000000001', u.first_name, u.last_name, u.email,
            u.phone, 'member', true, 'active', u.email <> 'unverified@demo.kelmar.test', false)
    on conflict (id) do update
      set association_id = excluded.association_id, first_name = excluded.first_name,
          last_name = excluded.last_name, phone = excluded.phone, city = null, country = null,
          country_code = null, date_of_birth = null, role_slug = excluded.role_slug,
          is_active = true, status = 'active', is_email_verified = excluded.is_email_verified;

    if u.email = 'leaver@demo.kelmar.test' then
      insert into public.association_join_requests (id, association_id, first_name, last_name,
                                                    email, phone, message, status, created_at)
      values ('d0000000-0000-4000-8000-000000000c71', 'd0000000-0000-4000-8000-000000000002',
              u.first_name, u.last_name, u.email, u.phone,
              'I studied at Northfield too and would like to join the alumni.', 'pending', now())
      on conflict do nothing;
      insert into public.email_logs (id, to_email, subject, kind, status, provider, sent_at)
      values ('d0000000-0000-4000-8000-000000000c72', u.email, 'Welcome to Harbourview',
              'welcome', 'sent', 'local', now())
      on conflict do nothing;
    end if;
  end loop;
end
$$;
